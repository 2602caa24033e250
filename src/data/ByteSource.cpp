/*
 * Serves reads from memory by copying from the front of a view that shrinks each time.
 */
#include "data/ByteSource.h"

#include <cstring>

std::size_t TMemoryByteSource::Read(char* buffer, std::size_t capacity) {
    const std::size_t count = capacity < Bytes.size() ? capacity : Bytes.size();
    if (count > 0)
        std::memcpy(buffer, Bytes.data(), count);
    Bytes.remove_prefix(count);
    return count;
}
