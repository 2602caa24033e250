#include "forecast/StatisticalCache.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "data/ArchiveStation.h"

namespace {

// FNV-1a over bytes: a key that is the same on every run and every machine
// of the same byte order, unlike std::hash.
class TFnv {
public:
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            Hash ^= bytes[i];
            Hash *= 0x100000001b3ull;
        }
    }
    template <class T> void Add(const T& value) { Add(&value, sizeof value); }
    std::uint64_t Value() const { return Hash; }

private:
    std::uint64_t Hash = 0xcbf29ce484222325ull;
};

} // namespace

std::string StatisticalCacheKey(const TDayArchive& archive, std::int32_t evening) {
    // Two hashes of different seeds make a collision between two archives
    // of the same station out of reach.
    TFnv first;
    TFnv second;
    second.Add(std::uint64_t{0x9e3779b97f4a7c15ull});
    for (std::int32_t index = 0; index <= evening && index < archive.Size(); ++index) {
        const TArchiveDay& day = archive[index];
        for (TFnv* hash : {&first, &second}) {
            hash->Add(day.Date.Year);
            hash->Add(day.Date.Month);
            hash->Add(day.Date.Day);
            hash->Add(day.DirCode);
            hash->Add(day.SpeedCode);
            hash->Add(day.SkyCode);
            hash->Add(day.TempMin);
            hash->Add(day.TempMax);
            hash->Add(day.Rain);
            hash->Add(day.Aux1);
            hash->Add(day.Aux2);
            hash->Add(day.Aux3);
            hash->Add(day.Aux4);
            hash->Add(day.Pressure);
        }
    }
    char text[80];
    std::snprintf(text, sizeof text, "clé %016llx%016llx %d\n", static_cast<unsigned long long>(first.Value()),
                  static_cast<unsigned long long>(second.Value()), static_cast<int>(evening));
    return text;
}

TCachedModels StatisticalModelsFor(const std::filesystem::path& folder, const TDayArchive& archive,
                                   std::int32_t evening) {
    const std::string key = StatisticalCacheKey(archive, evening);
    const std::filesystem::path cache = folder / kArchiveCacheFolder;
    const std::filesystem::path file = cache / kStatisticalCacheFile;
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            const std::string text = bytes.str();
            if (text.compare(0, key.size(), key) == 0)
                if (auto models = TStatisticalModels::Load(std::string_view(text).substr(key.size())))
                    return {std::move(*models), true};
        }
    }
    TCachedModels fitted{TStatisticalModels::Fit(archive, archive.DayNumberAt(evening)), false};

    // Written beside its place and renamed over it: a reader sees the old
    // file or the new one, never half of one.
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    if (error)
        return fitted;
    const std::filesystem::path staged =
        cache / (std::string(kStatisticalCacheFile) + ".en-cours-" + std::to_string(::getpid()));
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << key << fitted.Models.Save();
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(staged, error);
            return fitted;
        }
    }
    std::filesystem::rename(staged, file, error);
    if (error)
        std::filesystem::remove(staged, error);
    return fitted;
}
