#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

// The number of day slots in the month table. Slots are numbered 1 to 31;
// slot k holds the k-th record of the last month file read.
inline constexpr int kSlotCount = 31;

// One column of the month table, indexed by slot 1..31. Index 0 exists only
// so that slot numbers stay literal; every access is range checked, so a
// slip past the table is an exception, never a stray read or write.
template <typename T> class TSlotColumn {
public:
    T& operator[](int slot) { return Values[CheckedIndex(slot)]; }
    const T& operator[](int slot) const { return Values[CheckedIndex(slot)]; }

private:
    static std::size_t CheckedIndex(int slot) {
        if (slot < 1 || slot > kSlotCount)
            throw std::out_of_range("day slot outside 1..31");
        return static_cast<std::size_t>(slot);
    }

    std::array<T, kSlotCount + 1> Values{};
};

// A code as read from a month file: up to two bytes. The bytes are kept as
// they are (a code is not required to be ASCII); shown to the user they are
// read as Windows-1252.
struct TShortText {
    std::uint8_t Length = 0;
    std::array<char, 2> Chars{};

    std::string_view View() const { return {Chars.data(), Length}; }
    void Assign(std::string_view text) {
        Length = static_cast<std::uint8_t>(text.size() < 2 ? text.size() : 2);
        for (std::size_t i = 0; i < 2; ++i)
            Chars[i] = i < Length ? text[i] : '\0';
    }
    friend bool operator==(const TShortText& a, const TShortText& b) { return a.View() == b.View(); }
};

// The observations of one month, as parallel columns. A code column holding
// 0 marks a slot that holds no record.
struct TMonthTable {
    TSlotColumn<std::int32_t> Day;
    TSlotColumn<std::int32_t> Aux1;
    TSlotColumn<std::int32_t> Aux2;
    TSlotColumn<std::int32_t> Aux3;
    TSlotColumn<double> Aux4;
    TSlotColumn<double> TempMax;
    TSlotColumn<double> TempMin;
    TSlotColumn<double> Rain;
    TSlotColumn<TShortText> DirText;
    TSlotColumn<TShortText> SpeedText;
    TSlotColumn<TShortText> SkyText;
    TSlotColumn<std::int32_t> DirCode;
    TSlotColumn<std::int32_t> SpeedCode;
    TSlotColumn<std::int32_t> SkyCode;
};

// Everything the program remembers between two user actions. It starts with
// every number 0 and every text empty; nothing of it is ever saved.
struct TProgramState {
    TMonthTable MonthTable;
    std::int32_t YesterdayDirection = 0; // 1..8, 0 until chosen
    std::int32_t YesterdaySpeed = 0;     // 1..4, 0 until chosen
    std::int32_t YesterdaySky = 0;       // 1..4, 0 until chosen
    std::int32_t RecordCursor = 0;       // the slot the record viewer shows next
    double DirectionConfidence = 0.0;
    double SkyConfidence = 0.0;
    std::int32_t CurrentMonth = 0; // 1..12, 0 until chosen
};
