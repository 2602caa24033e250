#pragma once

#include <cstddef>
#include <string_view>

// Where a month file's bytes come from: the open file, or memory. The reader
// takes them through this, so it reads a file, a buffer in a test or a
// fuzzer's input by the same code.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Fills up to `capacity` bytes; returns 0 only at the end of the data.
    // May raise TInOutError for a read failure.
    virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

// Bytes held in memory, handed out as far as each read asks.
class TMemoryByteSource final : public TByteSource {
public:
    explicit TMemoryByteSource(std::string_view bytes) : Bytes(bytes) {}
    std::size_t Read(char* buffer, std::size_t capacity) override;

private:
    std::string_view Bytes;
};
