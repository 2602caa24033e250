#include "import/KnmiFastPath.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
namespace {

// One comma more than the column line's, with only blanks after it: the
// empty last field of KNMI's older files, which the general reader passes
// over too.
bool TrailingComma(std::string_view line, std::size_t commas, const TColumnMap& columns) {
    if (commas != columns.Count)
        return false;
    const std::size_t last = line.rfind(',');
    return line.find_first_not_of(' ', last + 1) == std::string_view::npos;
}

} // namespace
#endif

bool ReadFieldsFast(std::string_view line, const TColumnMap& columns, TStationDay& day, TKeyFields& keys) {
#if defined(__SSE2__)
    const std::size_t size = line.size();
    if (size == 0 || size > kFastLineBytes)
        return false;
    // One word more than the line needs, zero, for the byte after the end.
    std::uint64_t comma[kFastLineWords + 1] = {};
    std::uint64_t blank[kFastLineWords + 1] = {};
    std::uint64_t digit[kFastLineWords + 1] = {};
    std::uint64_t sign[kFastLineWords + 1] = {};
    const __m128i zero = _mm_setzero_si128();
    const std::size_t words = (size + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        // Four blocks of 16 bytes make one word of each mask.
        std::uint64_t c = 0;
        std::uint64_t b = 0;
        std::uint64_t d = 0;
        std::uint64_t g = 0;
        std::uint64_t known = 0;
        std::uint64_t valid = ~std::uint64_t{0};
        for (unsigned block = 0; block < 4; ++block) {
            const std::size_t at = w * 64 + block * 16;
            if (at >= size)
                break;
            __m128i bytes;
            if (at + 16 <= size) {
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
            } else {
                alignas(16) char tail[16] = {};
                std::memcpy(tail, line.data() + at, size - at);
                bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
            }
            const unsigned shift = block * 16;
            const auto mask = [&](__m128i matches) {
                return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(matches))} << shift;
            };
            const std::uint64_t comma16 = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
            const std::uint64_t blank16 = mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
            const std::uint64_t sign16 = mask(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))));
            // A digit: byte - '0' is at most 9 as an unsigned byte.
            const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
            const std::uint64_t digit16 = mask(_mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(9)), zero));
            c |= comma16;
            b |= blank16;
            g |= sign16;
            d |= digit16;
            known |= comma16 | blank16 | sign16 | digit16;
        }
        if (size < (w + 1) * 64)
            valid = (std::uint64_t{1} << (size - w * 64)) - 1;
        if ((known & valid) != valid)
            return false;
        comma[w] = c & valid;
        blank[w] = b & valid;
        digit[w] = d & valid;
        sign[w] = g & valid;
    }
    // Bit i of Next(x): bit i + 1 of x, the byte after byte i.
    const auto next = [](const std::uint64_t* x, std::size_t w) { return x[w] >> 1 | x[w + 1] << 63; };
    std::uint64_t bad = 0;
    std::size_t commas = 0;
    std::uint64_t run[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w) {
        bad |= digit[w] & (next(blank, w) | next(sign, w));
        bad |= sign[w] & ~next(digit, w);
        commas += static_cast<std::size_t>(__builtin_popcountll(comma[w]));
        run[w] = digit[w];
    }
    if (bad != 0 || (commas + 1 != columns.Count && !TrailingComma(line, commas, columns)))
        return false;
    // Where ten digits in a row start, by doubling: runs of 2, 4, 8, then 8
    // followed by 2.
    const auto ahead = [](const std::uint64_t* x, std::size_t w, unsigned k) {
        return x[w] >> k | x[w + 1] << (64 - k);
    };
    std::uint64_t two[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w)
        two[w] = run[w] & ahead(run, w, 1);
    std::uint64_t four[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w)
        four[w] = two[w] & ahead(two, w, 2);
    std::uint64_t eight[kFastLineWords + 1] = {};
    for (std::size_t w = 0; w < words; ++w)
        eight[w] = four[w] & ahead(four, w, 4);
    for (std::size_t w = 0; w < words; ++w)
        if ((eight[w] & ahead(two, w, 8)) != 0)
            return false;

    const auto value = [&](std::size_t from, std::size_t to, std::size_t index) {
        const std::uint8_t role = columns.Role[index];
        if (role == kRoleNone)
            return;
        while (from < to && line[from] == ' ')
            ++from;
        if (from == to)
            return; // blank: not measured
        const bool negative = line[from] == '-';
        from += line[from] == '-' || line[from] == '+' ? 1 : 0;
        std::int32_t magnitude = 0;
        for (; from < to; ++from)
            magnitude = magnitude * 10 + (line[from] - '0');
        Store(role, negative ? -magnitude : magnitude, day, keys);
    };
    std::size_t index = 0;
    std::size_t start = 0;
    for (std::size_t w = 0; w < words && index <= columns.LastRole; ++w) {
        for (std::uint64_t bits = comma[w]; bits != 0 && index <= columns.LastRole; bits &= bits - 1) {
            const std::size_t at = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            value(start, at, index);
            ++index;
            start = at + 1;
        }
    }
    if (index <= columns.LastRole)
        value(start, size, index);
    return true;
#else
    (void)line;
    (void)columns;
    (void)day;
    (void)keys;
    return false;
#endif
}

void TLineTemplate::Learn(std::string_view line, const TColumnMap& columns) {
    Size_ = 0;
    Short_ = true;
    if (line.size() > kFastLineBytes)
        return;
    std::size_t from = 0;
    std::size_t lastField = 0;
    std::size_t index = 0;
    Fields_ = 0;
    Commas_.fill(0);
    for (std::size_t at = 0; at <= line.size(); ++at) {
        if (at < line.size() && line[at] != ',')
            continue;
        if (at - from > 9)
            return;
        if (at < line.size())
            Commas_[at / 64] |= std::uint64_t{1} << (at % 64);
        if (index < columns.Role.size() && columns.Role[index] != kRoleNone) { // beyond: a trailing comma
            TField& field = Field_[Fields_++];
            field.End = static_cast<std::uint16_t>(at);
            field.Width = static_cast<std::uint8_t>(at - from);
            Short_ = Short_ && field.Width <= 8;
            field.Shift = static_cast<std::uint8_t>(from % 8);
            field.Byte = static_cast<std::uint16_t>(from / 8);
            field.Slot = static_cast<std::uint8_t>(columns.Role[index] - kRoleStation);
        }
        ++index;
        lastField = from;
        from = at + 1;
    }
    // After a trailing comma (a field beyond the column line's) only blanks
    // may follow, as the general reader has it.
    Tail_.fill(0);
    if (index > columns.Count)
        for (std::size_t at = lastField; at < line.size(); ++at)
            Tail_[at / 64] |= std::uint64_t{1} << (at % 64);
    Size_ = line.size();
    Valid_.fill(0);
    for (std::size_t at = 0; at < line.size(); at += 64)
        Valid_[at / 64] = line.size() - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (line.size() - at)) - 1;
}

bool TLineTemplate::Read(std::string_view line, const char* begin, const char* end, TStationDay& day,
                         TKeyFields& keys) const {
#if defined(__SSE2__)
    const std::size_t size = line.size();
    if (size != Size_ || size == 0)
        return false;
    constexpr std::size_t kBlocks = kFastLineBytes / 16;
    // 16 bits a block, read back as 64-bit words; the digits have one
    // word more, zero, for the fields' windows.
    std::uint16_t digit[kBlocks + 4];
    std::uint16_t blank[kBlocks];
    std::uint16_t sign[kBlocks];
    std::uint16_t comma[kBlocks];
    const std::size_t blocks = (size + 15) / 16;
    const std::size_t words = (size + 63) / 64;
    // The blocks are read whole, past the line's end where the bytes go
    // on; the file's last line is read from a copy.
    const char* text = line.data();
    alignas(16) char copy[kFastLineBytes];
    if (static_cast<std::size_t>(end - text) < blocks * 16) {
        std::memcpy(copy, text, size);
        std::memset(copy + size, 0, blocks * 16 - size);
        text = copy;
    }
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t block = 0; block < blocks; ++block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + block * 16));
        // A digit: byte - '0' is at most 9 as an unsigned byte.
        const __m128i isDigit =
            _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), _mm_set1_epi8(9)), zero);
        const __m128i isSign =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')));
        digit[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(isDigit));
        blank[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
        sign[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(isSign));
        comma[block] = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
    }
    for (std::size_t block = blocks; block < words * 4; ++block)
        digit[block] = blank[block] = sign[block] = comma[block] = 0;
    const auto word = [](const std::uint16_t* masks, std::size_t w) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, masks + 4 * w, sizeof bits);
        return bits;
    };
    std::uint64_t bad = 0;
    std::uint64_t digitCarry = 0; // the byte before the line reads as a comma
    std::uint64_t signCarry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t valid = Valid_[w];
        const std::uint64_t d = word(digit, w) & valid;
        const std::uint64_t b = word(blank, w) & valid;
        const std::uint64_t g = word(sign, w) & valid;
        const std::uint64_t c = word(comma, w) & valid;
        // Bit i of the "before" masks: byte i - 1. A sign at the line's
        // end is caught where its bit moves past the end.
        const std::uint64_t digitBefore = d << 1 | digitCarry;
        const std::uint64_t signBefore = g << 1 | signCarry;
        digitCarry = d >> 63;
        signCarry = g >> 63;
        bad |= (~(d | b | g | c) & valid) | (c ^ Commas_[w]) | ((b | g) & digitBefore) | (signBefore & ~d) |
               ((d | g) & Tail_[w]);
    }
    bad |= signCarry; // the last byte a sign, the line a multiple of 64 bytes long
    if (bad != 0)
        return false;

    std::int32_t values[2 + kStationValueCount] = {};
    std::uint32_t present = 0;
    if (Short_ && line.data() - begin >= 8) {
        // Each field is read as the eight bytes that end it. Bit 4 of a
        // byte is set for a digit and clear for a blank, a sign, a
        // comma, or the line feed before the line: the digits that end
        // the field are the bytes above the highest clear one, and a
        // sign is that byte. They are valued eight at once, the bytes
        // below made zeros.
        for (std::size_t f = 0; f < Fields_; ++f) {
            const TField& field = Field_[f];
            std::uint64_t eight = 0;
            std::memcpy(&eight, line.data() + field.End - 8, sizeof eight);
            const std::uint64_t notDigit = ~eight & 0x1010101010101010ull;
            if ((notDigit >> 60) != 0)
                continue;       // blank: not measured (a sign has a digit after it)
            unsigned below = 0; // bits below the digits
            bool negative = false;
            if (notDigit != 0) {
                const unsigned highest = 63u - static_cast<unsigned>(__builtin_clzll(notDigit)); // bit 4 of it
                below = highest + 4;
                negative = (eight >> (highest - 4) & 0xFF) == '-';
            }
            eight &= 0x0F0F0F0F0F0F0F0Full & ~std::uint64_t{0} << below;
            eight = (eight * 10 + (eight >> 8)) & 0x00FF00FF00FF00FFull;
            eight = (eight * 100 + (eight >> 16)) & 0x0000FFFF0000FFFFull;
            const auto magnitude = static_cast<std::int32_t>((eight * 10000 + (eight >> 32)) & 0xFFFFFFFFull);
            values[field.Slot] = negative ? -magnitude : magnitude;
            present |= 1u << field.Slot;
        }
    } else {
        // A field of 9 bytes, or a line too near the file's start: each
        // field's digits found from the digit mask (they end it), then
        // read one by one.
        for (std::size_t block = words * 4; block < words * 4 + 4; ++block)
            digit[block] = 0;
        for (std::size_t f = 0; f < Fields_; ++f) {
            const TField& field = Field_[f];
            std::uint64_t window = 0;
            std::memcpy(&window, reinterpret_cast<const unsigned char*>(digit) + field.Byte, sizeof window);
            const std::uint64_t mask = (window >> field.Shift) & ((std::uint64_t{1} << field.Width) - 1);
            if (mask == 0)
                continue;
            const std::size_t first = field.End - field.Width + static_cast<std::size_t>(__builtin_ctzll(mask));
            std::int32_t magnitude = 0;
            for (std::size_t at = first; at < field.End; ++at)
                magnitude = magnitude * 10 + (line[at] - '0');
            const bool negative = first > 0 && line[first - 1] == '-';
            values[field.Slot] = negative ? -magnitude : magnitude;
            present |= 1u << field.Slot;
        }
    }
    keys.Station = values[0];
    keys.HasStation = (present & 1u) != 0;
    keys.Date = values[1];
    keys.HasDate = (present & 2u) != 0;
    std::memcpy(day.Values.data(), values + 2, sizeof day.Values);
    day.Measured = present >> 2;
    return true;
#else
    (void)line;
    (void)begin;
    (void)end;
    (void)day;
    (void)keys;
    return false;
#endif
}
