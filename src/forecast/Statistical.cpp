#include "forecast/Statistical.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include <Eigen/Dense>
#include <xgboost/c_api.h>

namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// The settings of the fits, chosen on Lelystad's years up to 2014 and left
// as they are for every archive.
constexpr std::int32_t kTreeRounds = 100;
constexpr std::int32_t kLinearRounds = 40;
constexpr double kRidgeLambda = 1e-3; // per pair, on standardised features
// The histogram trees' bins for each feature; their matrix is made with the
// same number.
constexpr const char* kTreeBins = "64";

// Parameters common to every booster: one thread and a fixed seed, so that a
// fit never depends on the machine's cores; quiet.
const std::vector<std::pair<const char*, const char*>> kCommonParameters{
    {"nthread", "1"}, {"seed", "0"}, {"verbosity", "0"}};
// The trees of the codes and the rain are kept small and slow: they start
// from even odds and overfit a few years' pairs quickly.
const std::vector<std::pair<const char*, const char*>> kTreeParameters{
    {"booster", "gbtree"}, {"tree_method", "hist"},    {"max_bin", kTreeBins}, {"max_depth", "3"},
    {"eta", "0.05"},       {"min_child_weight", "50"}, {"lambda", "1"},        {"subsample", "1"}};
// The temperatures' trees learn what the ridge leaves: leaves of at least 150
// pairs keep them from fitting its noise on an archive's first years, a year
// giving some 365 pairs.
const std::vector<std::pair<const char*, const char*>> kTemperatureTreeParameters{
    {"booster", "gbtree"}, {"tree_method", "hist"},     {"max_bin", kTreeBins}, {"max_depth", "5"},
    {"eta", "0.1"},        {"min_child_weight", "150"}, {"lambda", "1"},        {"subsample", "1"}};
const std::vector<std::pair<const char*, const char*>> kLinearParameters{
    {"booster", "gblinear"}, {"updater", "coord_descent"}, {"feature_selector", "cyclic"},
    {"eta", "0.5"},          {"lambda", "0.01"},           {"alpha", "0"}};

// A boosting round takes some milliseconds even on a century of pairs: the
// flag read between two rounds stops a fit at once.
void StopIfCancelled(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw TFitCancelled();
}

void Check(int status) {
    if (status != 0)
        throw std::runtime_error(std::string("xgboost: ") + XGBGetLastError());
}

// XGBoost's own notes go nowhere: the program speaks for itself.
void QuietXgboost() {
    static std::once_flag once;
    std::call_once(once, [] { XGBSetGlobalConfig("{\"verbosity\":0}"); });
}

// The trees' matrix is handed to XGBoost as one batch of a data iterator:
// that way it is quantised as it is read (a byte a value in 64 bins) and
// never held as a sparse copy of the floats beside its bins.
struct TDenseBatch {
    DMatrixHandle Proxy = nullptr;
    std::string Interface;
    bool Given = false;
};
void ResetBatch(DataIterHandle handle) {
    static_cast<TDenseBatch*>(handle)->Given = false;
}
int NextBatch(DataIterHandle handle) {
    auto* batch = static_cast<TDenseBatch*>(handle);
    if (batch->Given)
        return 0;
    batch->Given = true;
    return XGProxyDMatrixSetDataDense(batch->Proxy, batch->Interface.c_str()) == 0 ? 1 : 0;
}

class TMatrix {
public:
    // Rows of kStatisticalFeatures values, NaN for a missing one, copied.
    TMatrix(const std::vector<float>& values, std::size_t rows) {
        Check(XGDMatrixCreateFromMat(values.data(), rows, kStatisticalFeatures, kMissing, &Handle));
    }
    // The same rows as the histogram trees read them, their bins only; the
    // values may be freed once it is made. The same trees as on a copy of
    // the values, with the same bins.
    static TMatrix Quantised(const std::vector<float>& values, std::size_t rows) {
        TDenseBatch batch;
        Check(XGProxyDMatrixCreate(&batch.Proxy));
        batch.Interface = "{\"data\": [" + std::to_string(reinterpret_cast<std::uintptr_t>(values.data())) +
                          ", true], \"shape\": [" + std::to_string(rows) + ", " + std::to_string(kStatisticalFeatures) +
                          "], \"typestr\": \"<f4\", \"version\": 3}";
        const std::string config = std::string("{\"missing\": NaN, \"nthread\": 1, \"max_bin\": ") + kTreeBins + "}";
        DMatrixHandle handle = nullptr;
        const int status = XGQuantileDMatrixCreateFromCallback(&batch, batch.Proxy, nullptr, ResetBatch, NextBatch,
                                                               config.c_str(), &handle);
        XGDMatrixFree(batch.Proxy);
        Check(status);
        return TMatrix(handle);
    }
    ~TMatrix() { XGDMatrixFree(Handle); }
    TMatrix(const TMatrix&) = delete;
    TMatrix& operator=(const TMatrix&) = delete;
    DMatrixHandle Get() const { return Handle; }

private:
    explicit TMatrix(DMatrixHandle handle) : Handle(handle) {}
    DMatrixHandle Handle = nullptr;
};

class TBooster {
public:
    TBooster() { Check(XGBoosterCreate(nullptr, 0, &Handle)); }
    ~TBooster() {
        if (Handle)
            XGBoosterFree(Handle);
    }
    TBooster(const TBooster&) = delete;
    TBooster& operator=(const TBooster&) = delete;
    TBooster(TBooster&& other) noexcept : Handle(std::exchange(other.Handle, nullptr)) {}
    TBooster& operator=(TBooster&& other) noexcept {
        std::swap(Handle, other.Handle);
        return *this;
    }

    static TBooster Train(const TMatrix& data, const std::vector<std::pair<const char*, const char*>>& parameters,
                          const std::string& objective, std::int32_t classes, std::int32_t rounds,
                          const std::atomic<bool>* cancel) {
        TBooster booster;
        DMatrixHandle train = data.Get();
        XGBoosterFree(booster.Handle);
        Check(XGBoosterCreate(&train, 1, &booster.Handle));
        for (const auto& [name, value] : kCommonParameters)
            Check(XGBoosterSetParam(booster.Handle, name, value));
        for (const auto& [name, value] : parameters)
            Check(XGBoosterSetParam(booster.Handle, name, value));
        Check(XGBoosterSetParam(booster.Handle, "objective", objective.c_str()));
        if (classes > 2)
            Check(XGBoosterSetParam(booster.Handle, "num_class", std::to_string(classes).c_str()));
        for (std::int32_t round = 0; round < rounds; ++round) {
            StopIfCancelled(cancel);
            Check(XGBoosterUpdateOneIter(booster.Handle, round, train));
        }
        return booster;
    }

    std::vector<float> Predict(const TMatrix& data) const {
        bst_ulong length = 0;
        const float* result = nullptr;
        Check(XGBoosterPredict(Handle, data.Get(), 0, 0, 0, &length, &result));
        return {result, result + length};
    }

    std::string Save() const {
        bst_ulong length = 0;
        const char* bytes = nullptr;
        Check(XGBoosterSaveModelToBuffer(Handle, "{\"format\":\"ubj\"}", &length, &bytes));
        return {bytes, length};
    }
    static TBooster Load(std::string_view bytes) {
        TBooster booster;
        Check(XGBoosterLoadModelFromBuffer(booster.Handle, bytes.data(), bytes.size()));
        Check(XGBoosterSetParam(booster.Handle, "nthread", "1"));
        return booster;
    }

private:
    BoosterHandle Handle = nullptr;
};

// The codes, then the rain; then the two temperatures.
enum TTarget : std::size_t { kDirection, kSky, kSpeed, kRain, kTempMin, kTempMax, kTargetCount };
constexpr std::array<std::int32_t, 4> kClasses{8, 4, 4, 2};

bool HasDayBefore(const TDayArchive& archive, std::int32_t index) {
    return index > 0 && archive.DayNumberAt(index - 1) == archive.DayNumberAt(index) - 1;
}

// A sky that cannot be seen (9) is taken as overcast (8).
double Cloud(const TArchiveDay& day) {
    return day.Aux3 >= 9 ? 8.0 : static_cast<double>(day.Aux3);
}

double DirectionAngle(std::int32_t code) {
    return static_cast<double>(code - 1) * std::numbers::pi / 4.0;
}

double TargetValue(const TArchiveDay& evening, const TArchiveDay& next, std::size_t target) {
    switch (target) {
    case kDirection:
        return next.DirCode - 1;
    case kSky:
        return next.SkyCode - 1;
    case kSpeed:
        return next.SpeedCode - 1;
    case kRain:
        return next.Rain >= 1.0 ? 1.0 : 0.0;
    case kTempMin:
        return next.TempMin - evening.TempMin;
    default:
        return next.TempMax - evening.TempMax;
    }
}

// The value at nearest rank of a sorted copy: of n values in increasing
// order, the ceil(share * n)-th, as the analogues' intervals take theirs.
double Percentile(std::vector<double> values, std::size_t tenths) {
    const std::size_t n = values.size();
    const auto rank = values.begin() + static_cast<std::ptrdiff_t>((tenths * n + 9) / 10 - 1);
    std::nth_element(values.begin(), rank, values.end());
    return *rank;
}

template <class T> void Put(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <class T> bool Take(std::string_view& bytes, T& value) {
    if (bytes.size() < sizeof value)
        return false;
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return true;
}

constexpr std::string_view kMagic = "previsions statistique 1\n";

} // namespace

std::vector<float> EveningFeatures(const TDayArchive& archive, std::int32_t evening) {
    const std::int32_t beforeIndex = HasDayBefore(archive, evening) ? evening - 1 : evening;
    const std::int32_t twoBeforeIndex = HasDayBefore(archive, beforeIndex) ? beforeIndex - 1 : beforeIndex;
    const TArchiveDay& day = archive[evening];
    const TArchiveDay& before = archive[beforeIndex];
    const TArchiveDay& twoBefore = archive[twoBeforeIndex];
    const double dayOfYear = archive.DayNumberAt(evening) - DayNumber({day.Date.Year, 1, 1});
    const double season = 2.0 * std::numbers::pi * dayOfYear / 365.25;

    std::vector<double> features;
    features.reserve(kStatisticalFeatures);
    features.push_back(std::sin(season));
    features.push_back(std::cos(season));
    features.push_back(std::sin(2.0 * season));
    features.push_back(std::cos(2.0 * season));
    for (std::int32_t code = 1; code <= 8; ++code)
        features.push_back(day.DirCode == code ? 1.0 : 0.0);
    features.push_back(std::sin(DirectionAngle(day.DirCode)));
    features.push_back(std::cos(DirectionAngle(day.DirCode)));
    features.push_back(day.SpeedCode);
    features.push_back(day.SkyCode);
    features.push_back(day.TempMin);
    features.push_back(day.TempMax);
    features.push_back(day.Aux4);
    features.push_back(std::log1p(std::max(day.Rain, 0.0)));
    features.push_back(day.Aux1);
    features.push_back(HasHumidity(day) ? day.Aux2 : std::numeric_limits<double>::quiet_NaN()); // -1: not measured
    features.push_back(Cloud(day));
    features.push_back(std::sin(DirectionAngle(before.DirCode)));
    features.push_back(std::cos(DirectionAngle(before.DirCode)));
    features.push_back(before.Aux1);
    features.push_back(Cloud(before));
    features.push_back(std::log1p(std::max(before.Rain, 0.0)));
    features.push_back(day.TempMin - before.TempMin);
    features.push_back(day.TempMax - before.TempMax);
    features.push_back(day.Aux4 - before.Aux4);
    features.push_back(before.TempMin - twoBefore.TempMin);
    features.push_back(before.TempMax - twoBefore.TempMax);
    // NaN where a pressure is missing, and so its changes.
    features.push_back(day.Pressure);
    features.push_back(day.Pressure - before.Pressure);
    features.push_back(before.Pressure - twoBefore.Pressure);

    std::vector<float> values(features.size());
    for (std::size_t i = 0; i < features.size(); ++i)
        values[i] = static_cast<float>(features[i]);
    return values;
}

struct TStatisticalModels::TImpl {
    std::size_t Pairs = 0;
    // Each feature's mean and standard deviation over the pairs fitted:
    // features are standardised before every model reads them.
    std::array<double, kStatisticalFeatures> Mean{};
    std::array<double, kStatisticalFeatures> Scale{};
    std::array<TBooster, kTargetCount> Trees;
    std::array<TBooster, 4> Logistic; // the codes and the rain
    // The ridge regressions of the two temperatures' changes: the intercept,
    // then a coefficient for each feature; and their residuals' 10th and
    // 90th percentiles.
    std::array<std::array<double, kStatisticalFeatures + 1>, 2> Ridge{};
    std::array<std::array<double, 2>, 2> Residuals{};

    // The standardised features, NaN kept (the boosters' missing value).
    std::vector<float> Standardised(const TDayArchive& archive, const std::vector<std::int32_t>& evenings) const {
        std::vector<float> values;
        values.reserve(evenings.size() * kStatisticalFeatures);
        for (const std::int32_t evening : evenings) {
            const std::vector<float> features = EveningFeatures(archive, evening);
            for (std::size_t f = 0; f < kStatisticalFeatures; ++f)
                values.push_back(static_cast<float>((features[f] - Mean[f]) / Scale[f]));
        }
        return values;
    }

    // The ridge regressions, in double: centred targets, the intercept left
    // out of the penalty; a missing feature counts as its mean (0).
    void FitRidge(const TDayArchive& archive, const std::vector<std::int32_t>& evenings,
                  const std::vector<float>& values) {
        const auto n = static_cast<Eigen::Index>(evenings.size());
        const auto p = static_cast<Eigen::Index>(kStatisticalFeatures);
        Eigen::MatrixXd x(n, p);
        for (Eigen::Index row = 0; row < n; ++row)
            for (Eigen::Index f = 0; f < p; ++f) {
                const float value = values[static_cast<std::size_t>(row * p + f)];
                x(row, f) = std::isnan(value) ? 0.0 : static_cast<double>(value);
            }
        const Eigen::VectorXd means = x.colwise().mean();
        x.rowwise() -= means.transpose();
        Eigen::MatrixXd gram = x.transpose() * x;
        gram.diagonal().array() += kRidgeLambda * static_cast<double>(n);
        const Eigen::LDLT<Eigen::MatrixXd> solver(gram);
        for (std::size_t temperature = 0; temperature < 2; ++temperature) {
            Eigen::VectorXd y(n);
            for (Eigen::Index row = 0; row < n; ++row)
                y(row) = TargetValue(archive[evenings[static_cast<std::size_t>(row)]],
                                     archive[evenings[static_cast<std::size_t>(row)] + 1], kTempMin + temperature);
            const double mean = y.mean();
            const Eigen::VectorXd beta = solver.solve(x.transpose() * (y.array() - mean).matrix());
            auto& coefficients = Ridge[temperature];
            coefficients[0] = mean - means.dot(beta);
            for (Eigen::Index f = 0; f < p; ++f)
                coefficients[static_cast<std::size_t>(f + 1)] = beta(f);
            std::vector<double> residuals(evenings.size());
            for (std::size_t row = 0; row < evenings.size(); ++row)
                residuals[row] = y(static_cast<Eigen::Index>(row)) -
                                 RidgeChange(temperature, values.data() + row * kStatisticalFeatures);
            Residuals[temperature] = {Percentile(residuals, 1), Percentile(residuals, 9)};
        }
    }

    double RidgeChange(std::size_t temperature, const float* row) const {
        const auto& coefficients = Ridge[temperature];
        double value = coefficients[0];
        for (std::size_t f = 0; f < kStatisticalFeatures; ++f)
            if (!std::isnan(row[f]))
                value += coefficients[f + 1] * static_cast<double>(row[f]);
        return value;
    }
};

TStatisticalModels::TStatisticalModels() : Impl(std::make_unique<TImpl>()) {}
TStatisticalModels::~TStatisticalModels() = default;
TStatisticalModels::TStatisticalModels(TStatisticalModels&&) noexcept = default;
TStatisticalModels& TStatisticalModels::operator=(TStatisticalModels&&) noexcept = default;

std::size_t TStatisticalModels::PairCount() const {
    return Impl->Pairs;
}

TStatisticalModels TStatisticalModels::Fit(const TDayArchive& archive, std::int32_t lastDayNumber,
                                           const std::atomic<bool>* cancel) {
    StopIfCancelled(cancel);
    QuietXgboost();
    TStatisticalModels models;
    TImpl& impl = *models.Impl;
    std::vector<std::int32_t> evenings;
    for (std::int32_t index = 0; index + 1 < archive.Size(); ++index)
        if (archive.DayNumberAt(index + 1) == archive.DayNumberAt(index) + 1 &&
            archive.DayNumberAt(index + 1) <= lastDayNumber)
            evenings.push_back(index);
    impl.Pairs = evenings.size();
    impl.Scale.fill(1.0);
    if (impl.Pairs < kMinimumPairs)
        return models;

    // Each feature's mean and spread, summed evening by evening: the raw
    // features are never held all at once.
    std::array<double, kStatisticalFeatures> sums{};
    std::array<double, kStatisticalFeatures> squares{};
    std::array<double, kStatisticalFeatures> counts{};
    for (const std::int32_t evening : evenings) {
        const std::vector<float> features = EveningFeatures(archive, evening);
        for (std::size_t f = 0; f < kStatisticalFeatures; ++f) {
            const double value = features[f];
            if (std::isnan(value))
                continue;
            sums[f] += value;
            squares[f] += value * value;
            counts[f] += 1.0;
        }
    }
    for (std::size_t f = 0; f < kStatisticalFeatures; ++f) {
        if (counts[f] == 0.0)
            continue;
        impl.Mean[f] = sums[f] / counts[f];
        const double variance = squares[f] / counts[f] - impl.Mean[f] * impl.Mean[f];
        impl.Scale[f] = variance > 1e-12 ? std::sqrt(variance) : 1.0;
    }
    std::vector<float> values = impl.Standardised(archive, evenings);
    StopIfCancelled(cancel);

    impl.FitRidge(archive, evenings, values);
    // The temperatures' trees learn what the ridge leaves, its residuals,
    // taken while the features are at hand; the other targets' labels are
    // made when their models are trained.
    std::array<std::vector<float>, 2> residuals;
    for (std::size_t temperature = 0; temperature < 2; ++temperature) {
        residuals[temperature].resize(evenings.size());
        for (std::size_t row = 0; row < evenings.size(); ++row)
            residuals[temperature][row] =
                static_cast<float>(
                    TargetValue(archive[evenings[row]], archive[evenings[row] + 1], kTempMin + temperature)) -
                static_cast<float>(impl.RidgeChange(temperature, values.data() + row * kStatisticalFeatures));
    }

    // The boosters one after the other, each kept as its saved bytes and
    // freed once trained, so that only one holds its training buffers
    // (gradients, histograms, predictions) at a time; the linear ones first,
    // on a matrix freed before the trees' own (the linear updater keeps a
    // transposed copy of its matrix), and no copy of the features beside the
    // matrix. Loading a saved booster gives exactly its predictions.
    const auto train = [&](const TMatrix& data, std::size_t target,
                           const std::vector<std::pair<const char*, const char*>>& parameters, std::int32_t rounds) {
        const bool temperature = target >= kTempMin;
        std::vector<float> labels;
        if (!temperature) {
            labels.resize(evenings.size());
            for (std::size_t row = 0; row < evenings.size(); ++row)
                labels[row] =
                    static_cast<float>(TargetValue(archive[evenings[row]], archive[evenings[row] + 1], target));
        }
        const std::vector<float>& given = temperature ? residuals[target - kTempMin] : labels;
        Check(XGDMatrixSetFloatInfo(data.Get(), "label", given.data(), given.size()));
        const std::int32_t classes = temperature ? 1 : kClasses[target];
        const std::string objective = temperature   ? "reg:squarederror"
                                      : classes > 2 ? "multi:softprob"
                                                    : "binary:logistic";
        return TBooster::Train(data, parameters, objective, classes, rounds, cancel).Save();
    };
    std::array<std::string, 4> logistic;
    {
        const TMatrix data(values, evenings.size());
        values = std::vector<float>();
        for (std::size_t target = 0; target < 4; ++target)
            logistic[target] = train(data, target, kLinearParameters, kLinearRounds);
    }
    std::array<std::string, kTargetCount> trees;
    {
        // A feature that no pair has (the pressure, in an archive without
        // it) is a constant 0 for the trees rather than missing: the same
        // trees, and XGBoost keeps its bins dense, smaller and quicker to fit.
        // The linear matrix keeps it missing, which stores nothing for it.
        std::vector<float> treeValues = impl.Standardised(archive, evenings);
        for (std::size_t f = 0; f < kStatisticalFeatures; ++f)
            if (counts[f] == 0.0)
                for (std::size_t row = 0; row < evenings.size(); ++row)
                    treeValues[row * kStatisticalFeatures + f] = 0.0f;
        const TMatrix data = TMatrix::Quantised(treeValues, evenings.size());
        treeValues = std::vector<float>();
        for (std::size_t target = 0; target < kTargetCount; ++target)
            trees[target] =
                train(data, target, target >= kTempMin ? kTemperatureTreeParameters : kTreeParameters, kTreeRounds);
    }
    for (std::size_t target = 0; target < kTargetCount; ++target)
        impl.Trees[target] = TBooster::Load(trees[target]);
    for (std::size_t target = 0; target < 4; ++target)
        impl.Logistic[target] = TBooster::Load(logistic[target]);

    return models;
}

std::vector<TAnalogueForecast> TStatisticalModels::Predict(const TDayArchive& archive,
                                                           const std::vector<std::int32_t>& evenings) const {
    std::vector<TAnalogueForecast> forecasts;
    forecasts.reserve(evenings.size());
    if (Impl->Pairs < kMinimumPairs) {
        for (const std::int32_t evening : evenings)
            forecasts.push_back(PersistenceForecast(archive, evening));
        return forecasts;
    }
    if (evenings.empty())
        return forecasts;
    QuietXgboost();
    const TImpl& impl = *Impl;
    const std::vector<float> values = impl.Standardised(archive, evenings);
    const TMatrix data(values, evenings.size());
    std::array<std::vector<float>, kTargetCount> trees;
    std::array<std::vector<float>, 4> logistic;
    for (std::size_t target = 0; target < kTargetCount; ++target)
        trees[target] = impl.Trees[target].Predict(data);
    for (std::size_t target = 0; target < 4; ++target)
        logistic[target] = impl.Logistic[target].Predict(data);

    for (std::size_t row = 0; row < evenings.size(); ++row) {
        const std::int32_t evening = evenings[row];
        const TArchiveDay& day = archive[evening];
        TAnalogueForecast forecast;
        forecast.Evening = evening;
        forecast.Date = DateOfDayNumber(archive.DayNumberAt(evening) + 1);
        const auto probabilities = [&](std::size_t target, auto& into) {
            const auto classes = static_cast<std::size_t>(kClasses[target]);
            for (std::size_t k = 0; k < classes; ++k)
                into[k + 1] = 0.5 * (static_cast<double>(trees[target][row * classes + k]) +
                                     static_cast<double>(logistic[target][row * classes + k]));
            std::int32_t best = 1;
            for (std::size_t k = 2; k <= classes; ++k)
                if (into[k] > into[static_cast<std::size_t>(best)])
                    best = static_cast<std::int32_t>(k);
            return best;
        };
        forecast.DirectionCode = probabilities(kDirection, forecast.Direction);
        forecast.SkyCode = probabilities(kSky, forecast.Sky);
        forecast.SpeedCode = probabilities(kSpeed, forecast.Speed);
        forecast.RainProbability =
            0.5 * (static_cast<double>(trees[kRain][row]) + static_cast<double>(logistic[kRain][row]));
        const float* features = values.data() + row * kStatisticalFeatures;
        for (std::size_t temperature = 0; temperature < 2; ++temperature) {
            const double change =
                impl.RidgeChange(temperature, features) + static_cast<double>(trees[kTempMin + temperature][row]);
            TValueInterval& value = temperature == 0 ? forecast.TempMin : forecast.TempMax;
            value.Value = (temperature == 0 ? day.TempMin : day.TempMax) + change;
            value.Low = value.Value + impl.Residuals[temperature][0];
            value.High = value.Value + impl.Residuals[temperature][1];
        }
        forecasts.push_back(std::move(forecast));
    }
    return forecasts;
}

TAnalogueForecast TStatisticalModels::Predict(const TDayArchive& archive, std::int32_t evening) const {
    return std::move(Predict(archive, std::vector<std::int32_t>{evening}).front());
}

std::string TStatisticalModels::Save() const {
    const TImpl& impl = *Impl;
    std::string bytes(kMagic);
    Put(bytes, static_cast<std::uint64_t>(impl.Pairs));
    if (impl.Pairs < kMinimumPairs)
        return bytes;
    Put(bytes, impl.Mean);
    Put(bytes, impl.Scale);
    Put(bytes, impl.Ridge);
    Put(bytes, impl.Residuals);
    const auto putBooster = [&](const TBooster& booster) {
        const std::string model = booster.Save();
        Put(bytes, static_cast<std::uint64_t>(model.size()));
        bytes += model;
    };
    for (const TBooster& booster : impl.Trees)
        putBooster(booster);
    for (const TBooster& booster : impl.Logistic)
        putBooster(booster);
    return bytes;
}

std::optional<TStatisticalModels> TStatisticalModels::Load(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    QuietXgboost();
    TStatisticalModels models;
    TImpl& impl = *models.Impl;
    std::uint64_t pairs = 0;
    if (!Take(bytes, pairs))
        return std::nullopt;
    impl.Pairs = static_cast<std::size_t>(pairs);
    impl.Scale.fill(1.0);
    if (impl.Pairs < kMinimumPairs)
        return bytes.empty() ? std::optional(std::move(models)) : std::nullopt;
    if (!Take(bytes, impl.Mean) || !Take(bytes, impl.Scale) || !Take(bytes, impl.Ridge) || !Take(bytes, impl.Residuals))
        return std::nullopt;
    const auto takeBooster = [&](TBooster& booster) {
        std::uint64_t size = 0;
        if (!Take(bytes, size) || size > bytes.size())
            return false;
        try {
            booster = TBooster::Load(bytes.substr(0, static_cast<std::size_t>(size)));
        } catch (const std::runtime_error&) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(size));
        return true;
    };
    for (TBooster& booster : impl.Trees)
        if (!takeBooster(booster))
            return std::nullopt;
    for (TBooster& booster : impl.Logistic)
        if (!takeBooster(booster))
            return std::nullopt;
    if (!bytes.empty())
        return std::nullopt;
    return models;
}

TAnalogueForecast AverageForecasts(const TAnalogueForecast& first, const TAnalogueForecast& second, double secondShare,
                                   double secondTemperatureShare) {
    TAnalogueForecast average = first;
    const double firstShare = 1.0 - secondShare;
    const double firstTemperatureShare = 1.0 - secondTemperatureShare;
    const auto mix = [&](auto& into, const auto& other) {
        std::int32_t best = 1;
        for (std::size_t code = 1; code < into.size(); ++code) {
            into[code] = firstShare * into[code] + secondShare * other[code];
            if (into[code] > into[static_cast<std::size_t>(best)])
                best = static_cast<std::int32_t>(code);
        }
        return best;
    };
    average.DirectionCode = mix(average.Direction, second.Direction);
    average.SkyCode = mix(average.Sky, second.Sky);
    average.SpeedCode = mix(average.Speed, second.Speed);
    const auto mixValue = [&](TValueInterval& into, const TValueInterval& other) {
        into.Value = firstTemperatureShare * into.Value + secondTemperatureShare * other.Value;
        into.Low = firstTemperatureShare * into.Low + secondTemperatureShare * other.Low;
        into.High = firstTemperatureShare * into.High + secondTemperatureShare * other.High;
    };
    mixValue(average.TempMin, second.TempMin);
    mixValue(average.TempMax, second.TempMax);
    average.RainProbability = firstShare * first.RainProbability + secondShare * second.RainProbability;
    return average;
}

TAnalogueForecast DefaultForecast(const TAnalogueForecast& analogues, const TAnalogueForecast& statistical) {
    return AverageForecasts(analogues, statistical, kDefaultStatisticalShare, kDefaultStatisticalTemperatureShare);
}
