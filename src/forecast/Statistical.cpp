#include "forecast/Statistical.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>
#include <xgboost/c_api.h>

#include "data/Errors.h"
#include "data/FormatReal.h"

namespace {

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
// The logistic regressions: each round a step of this share of Newton's on
// every intercept and coefficient in turn, an L2 penalty of this much per
// pair on the coefficients.
constexpr double kLinearStep = 0.5;
constexpr double kLinearLambda = 0.01;

// A round of boosting or of coordinate descent takes some milliseconds even
// on a century of pairs: the flag read between two rounds stops a fit at
// once.
void StopIfCancelled(const std::atomic<bool>* cancel) {
    // A null flag means the fit cannot be cancelled. Relaxed order is enough because no other data
    // is read on the strength of the flag.
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw TFitCancelled();
}

// A failure of XGBoost, in the program's words with XGBoost's own after
// them (its messages are English and name its internals).
[[noreturn]] void FailXgboost(const char* reason) {
    throw TProgramError(std::string("la méthode statistique a échoué (XGBoost : ") +
                        (reason && *reason ? reason : "sans raison donnée") + ")");
}

void Check(int status) {
    if (status != 0)
        FailXgboost(XGBGetLastError());
}

// XGBoost's own notes go nowhere: the program speaks for itself. XGBoost
// keeps its global settings for each thread, so each thread that calls it
// says so once.
void QuietXgboost() {
    thread_local bool quiet = false;
    if (quiet)
        return;
    Check(XGBSetGlobalConfig("{\"verbosity\":0}"));
    quiet = true;
}

// The trees' matrix is handed to XGBoost as one batch of a data iterator:
// that way it is quantised as it is read (a byte a value in 64 bins) and
// never held as a sparse copy of the floats beside its bins.
struct TDenseBatch {
    DMatrixHandle Proxy = nullptr;
    std::string Interface;
    bool Given = false;
    // XGBoost reads 0 from the callback as "no more data": a batch it
    // refused is told apart here, with its reason.
    bool Refused = false;
    std::string Reason;
};
void ResetBatch(DataIterHandle handle) {
    static_cast<TDenseBatch*>(handle)->Given = false;
}
int NextBatch(DataIterHandle handle) {
    auto* batch = static_cast<TDenseBatch*>(handle);
    if (batch->Given)
        return 0;
    batch->Given = true;
    if (XGProxyDMatrixSetDataDense(batch->Proxy, batch->Interface.c_str()) == 0)
        return 1;
    batch->Refused = true;
    const char* reason = XGBGetLastError();
    batch->Reason = reason ? reason : "";
    return 0;
}

class TMatrix {
public:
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
        if (batch.Refused) {
            if (status == 0)
                XGDMatrixFree(handle);
            FailXgboost(batch.Reason.c_str());
        }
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
    // A booster to be trained on `train`.
    explicit TBooster(DMatrixHandle train) : TBooster(&train, 1) {}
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
        DMatrixHandle train = data.Get();
        TBooster booster(train);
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

    // The trained trees in XGBoost's UBJSON, which holds their floats as
    // XGBoost does, bit for bit.
    std::string Ubjson() const {
        bst_ulong length = 0;
        const char* bytes = nullptr;
        Check(XGBoosterSaveModelToBuffer(Handle, "{\"format\":\"ubj\"}", &length, &bytes));
        return {bytes, length};
    }

private:
    // A handle is kept only once XGBoost made it, so that a failed creation
    // leaves nothing to free.
    TBooster(DMatrixHandle* matrices, bst_ulong count) {
        BoosterHandle made = nullptr;
        Check(XGBoosterCreate(matrices, count, &made));
        Handle = made;
    }

    BoosterHandle Handle = nullptr;
};

// A booster's trees as the program keeps them and forecasts with them.
// XGBoost is what trains them; reading back its own objects for a forecast
// (some 1,900 trees, six learners) cost more than the rest of a forecast
// from an evening never asked before, where these are read in a few tens of
// microseconds. The forecast is XGBoost's, bit for bit: the margin starts at
// its base score, each tree's leaf is added in float in the trees' order, a
// missing feature follows the node's default branch, any other goes left
// when below the split; then its logistic or softmax, as XGBoost computes
// them.
class TTrees {
public:
    // From a trained booster's UBJSON (TBooster::Ubjson).
    static TTrees Of(const std::string& ubjson) {
        TTrees trees;
        try {
            const nlohmann::json model = nlohmann::json::from_ubjson(ubjson);
            const nlohmann::json& learner = model.at("learner");
            const nlohmann::json& shape = learner.at("learner_model_param");
            const std::string objective = learner.at("objective").at("name").get<std::string>();
            const std::string baseText = shape.at("base_score").get<std::string>();
            float base = 0.0f;
            const auto [end, fault] = std::from_chars(baseText.data(), baseText.data() + baseText.size(), base);
            if (fault != std::errc() || end != baseText.data() + baseText.size())
                FailXgboost("score de base illisible");
            const int classes = std::stoi(shape.at("num_class").get<std::string>());
            if (objective == "reg:squarederror") {
                trees.Kind = kSquaredError;
                trees.Margin = base;
            } else if (objective == "binary:logistic") {
                trees.Kind = kLogistic;
                trees.Margin = -std::log(1.0f / base - 1.0f);
            } else if (objective == "multi:softprob") {
                trees.Kind = kSoftmax;
                trees.Classes = classes;
                trees.Margin = base;
            } else {
                FailXgboost("objectif inattendu");
            }
            const nlohmann::json& gbtree = learner.at("gradient_booster").at("model");
            const nlohmann::json& info = gbtree.at("tree_info");
            const nlohmann::json& list = gbtree.at("trees");
            if (info.size() != list.size())
                FailXgboost("arbres en nombre inattendu");
            for (std::size_t t = 0; t < list.size(); ++t) {
                const nlohmann::json& tree = list[t];
                const nlohmann::json& left = tree.at("left_children");
                const nlohmann::json& right = tree.at("right_children");
                const nlohmann::json& features = tree.at("split_indices");
                const nlohmann::json& conditions = tree.at("split_conditions");
                const nlohmann::json& defaults = tree.at("default_left");
                const std::size_t count = left.size();
                if (right.size() != count || features.size() != count || conditions.size() != count ||
                    defaults.size() != count)
                    FailXgboost("arbre incomplet");
                for (std::size_t n = 0; n < count; ++n) {
                    TNode node;
                    node.Left = left[n].get<std::int32_t>();
                    node.Right = right[n].get<std::int32_t>();
                    node.Feature = node.Left < 0 ? 0u : features[n].get<std::uint32_t>() & kFeatureMask;
                    if (node.Left >= 0 && defaults[n].get<int>() != 0)
                        node.Feature |= kMissingLeft;
                    node.Value = conditions[n].get<float>();
                    trees.Nodes.push_back(node);
                }
                trees.Starts.push_back(static_cast<std::uint32_t>(trees.Nodes.size()));
                trees.Groups.push_back(info[t].get<std::int32_t>());
            }
        } catch (const nlohmann::json::exception& error) {
            FailXgboost(error.what());
        } catch (const std::logic_error& error) { // std::stoi
            FailXgboost(error.what());
        }
        if (!trees.IsSound())
            FailXgboost("arbres incohérents");
        return trees;
    }

    // `outputs` values for each of the `rows` rows of kStatisticalFeatures
    // values: trees read back from a file that give another count (another
    // number of classes) are refused, never read past.
    std::vector<float> Predict(const std::vector<float>& values, std::size_t rows, std::size_t outputs) const {
        const auto classes = static_cast<std::size_t>(Classes);
        if (outputs != classes || values.size() != rows * kStatisticalFeatures)
            FailXgboost("prévisions en nombre inattendu");
        std::vector<float> result(rows * classes);
        for (std::size_t row = 0; row < rows; ++row) {
            const float* x = values.data() + row * kStatisticalFeatures;
            float* margin = result.data() + row * classes;
            std::fill(margin, margin + classes, Margin);
            for (std::size_t t = 0; t + 1 < Starts.size(); ++t) {
                const TNode* tree = Nodes.data() + Starts[t];
                std::int32_t at = 0;
                while (tree[at].Left >= 0) {
                    const TNode& node = tree[at];
                    const float value = x[node.Feature & kFeatureMask];
                    const bool left = std::isnan(value) ? (node.Feature & kMissingLeft) != 0 : value < node.Value;
                    at = left ? node.Left : node.Right;
                }
                margin[Groups[t]] += tree[at].Value;
            }
            if (Kind == kLogistic) {
                margin[0] = 1.0f / (1.0f + std::exp(-margin[0]));
            } else if (Kind == kSoftmax) {
                float highest = margin[0];
                for (std::size_t k = 1; k < classes; ++k)
                    highest = std::fmax(margin[k], highest);
                double sum = 0.0;
                for (std::size_t k = 0; k < classes; ++k) {
                    margin[k] = std::exp(margin[k] - highest);
                    sum += static_cast<double>(margin[k]);
                }
                for (std::size_t k = 0; k < classes; ++k)
                    margin[k] /= static_cast<float>(sum);
            }
        }
        return result;
    }

    void Save(std::string& bytes) const {
        const std::array<std::uint32_t, 5> head{
            static_cast<std::uint32_t>(Kind), static_cast<std::uint32_t>(Classes), std::bit_cast<std::uint32_t>(Margin),
            static_cast<std::uint32_t>(Groups.size()), static_cast<std::uint32_t>(Nodes.size())};
        const auto put = [&](const void* data, std::size_t size) {
            bytes.append(static_cast<const char*>(data), size);
        };
        put(head.data(), sizeof head);
        put(Starts.data(), Starts.size() * sizeof(std::uint32_t));
        put(Groups.data(), Groups.size() * sizeof(std::int32_t));
        put(Nodes.data(), Nodes.size() * sizeof(TNode));
    }

    // The trees Save wrote, every index and value checked: nothing for bytes
    // that are not such trees.
    static std::optional<TTrees> Load(std::string_view bytes) {
        std::array<std::uint32_t, 5> head{};
        if (bytes.size() < sizeof head)
            return std::nullopt;
        std::memcpy(head.data(), bytes.data(), sizeof head);
        bytes.remove_prefix(sizeof head);
        const std::uint64_t count = head[3];
        const std::uint64_t nodes = head[4];
        if (bytes.size() != (count + 1) * sizeof(std::uint32_t) + count * sizeof(std::int32_t) + nodes * sizeof(TNode))
            return std::nullopt;
        TTrees trees;
        trees.Kind = static_cast<std::int32_t>(head[0]);
        trees.Classes = static_cast<std::int32_t>(head[1]);
        trees.Margin = std::bit_cast<float>(head[2]);
        const auto take = [&](auto& into, std::uint64_t size) {
            into.resize(static_cast<std::size_t>(size));
            std::memcpy(into.data(), bytes.data(), into.size() * sizeof into[0]);
            bytes.remove_prefix(into.size() * sizeof into[0]);
        };
        take(trees.Starts, count + 1);
        take(trees.Groups, count);
        take(trees.Nodes, nodes);
        if (!trees.IsSound())
            return std::nullopt;
        return trees;
    }

private:
    enum TKind : std::int32_t { kSquaredError, kLogistic, kSoftmax };
    static constexpr std::uint32_t kMissingLeft = 1u << 31;
    static constexpr std::uint32_t kFeatureMask = kMissingLeft - 1;
    // A leaf has no children (Left -1) and its value in Value; a split, its
    // feature (and whether a missing value goes left, in the top bit) and
    // the value below which the left branch is taken. Indexes are within
    // the tree.
    struct TNode {
        std::int32_t Left = -1;
        std::int32_t Right = -1;
        std::uint32_t Feature = 0;
        float Value = 0.0f;
    };
    static_assert(sizeof(TNode) == 16);

    // Whether every tree ends: each node reached from the root is a leaf of
    // a finite value, or a split of a finite value on one of the features
    // whose children come after it within the tree (as XGBoost grows them).
    // Nodes a pruning left unreached are never read.
    bool IsSound() const {
        if (Kind < kSquaredError || Kind > kSoftmax || Classes < 1 || Classes > 8 ||
            (Kind != kSoftmax && Classes != 1) || !std::isfinite(Margin) || Starts.size() != Groups.size() + 1 ||
            Starts.front() != 0 || Starts.back() != Nodes.size())
            return false;
        std::vector<bool> reached;
        for (std::size_t t = 0; t < Groups.size(); ++t) {
            if (Groups[t] < 0 || Groups[t] >= Classes || Starts[t + 1] <= Starts[t])
                return false;
            const auto count = static_cast<std::int64_t>(Starts[t + 1] - Starts[t]);
            const TNode* tree = Nodes.data() + Starts[t];
            reached.assign(static_cast<std::size_t>(count), false);
            reached[0] = true;
            for (std::int64_t n = 0; n < count; ++n) {
                if (!reached[static_cast<std::size_t>(n)])
                    continue;
                const TNode& node = tree[n];
                if (!std::isfinite(node.Value))
                    return false;
                if (node.Left < 0) {
                    if (node.Left != -1)
                        return false;
                    continue;
                }
                if ((node.Feature & kFeatureMask) >= kStatisticalFeatures || node.Left <= n || node.Right <= n ||
                    node.Left >= count || node.Right >= count)
                    return false;
                reached[static_cast<std::size_t>(node.Left)] = true;
                reached[static_cast<std::size_t>(node.Right)] = true;
            }
        }
        return true;
    }

    std::int32_t Kind = kSquaredError;
    std::int32_t Classes = 1;
    float Margin = 0.0f;
    std::vector<std::uint32_t> Starts{0}; // each tree's first node, then the end
    std::vector<std::int32_t> Groups;     // each tree's output
    std::vector<TNode> Nodes;
};

// The standardised features of the pairs as the linear models read them,
// one row a pair, a missing feature being 0 (its mean): it adds nothing to
// a margin, nor to a step of the fit.
using TLinearFeatures = Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;

// The standardised features as the linear models read them: NaN made 0.
void MissingAsZero(std::vector<float>& values) {
    std::replace_if(
        values.begin(), values.end(), [](float value) { return std::isnan(value); }, 0.0f);
}

TLinearFeatures LinearFeatures(const std::vector<float>& values) {
    return {values.data(), static_cast<Eigen::Index>(values.size() / kStatisticalFeatures),
            static_cast<Eigen::Index>(kStatisticalFeatures)};
}

// The codes (one output for each) and the rain (one output, its chance)
// from an evening's standardised features: a regularised logistic
// regression, an intercept and a coefficient a feature for each output.
//
// Fitted with Eigen, as the ridge is, rather than by XGBoost's linear
// booster, which fits the same model the same way but keeps a sparse copy
// of the pairs' features and its transpose, four times the bytes of the
// features themselves: this fit reads the features where they lie.
class TLogistic {
public:
    static constexpr std::size_t kMaxOutputs = 8;
    static constexpr Eigen::Index kBlockRows = 4096;
    // One output for each code, one for the rain's chance.
    static std::size_t OutputsFor(std::int32_t classes) { return classes > 2 ? static_cast<std::size_t>(classes) : 1; }

    // Cyclic coordinate descent on the log-loss: each round takes every
    // pair's gradient and curvature at the round's margins once, then makes a
    // damped Newton step on each output's intercept, then on each coefficient
    // in turn, keeping the gradients up to date as the steps move the margins
    // (the curvatures stay the round's). With several codes the curvature is
    // taken twice over, 2p(1 - p), which halves their steps. `labels` are the
    // codes from 0, or the rain as 0 or 1.
    static TLogistic Fit(const TLinearFeatures& x, const std::vector<float>& labels, std::int32_t classes,
                         std::int32_t rounds, const std::atomic<bool>* cancel) {
        TLogistic model;
        model.Outputs = OutputsFor(classes);
        const auto outputs = static_cast<Eigen::Index>(model.Outputs);
        const Eigen::Index pairs = x.rows();
        const double lambda = kLinearLambda * static_cast<double>(pairs);
        const Eigen::Map<const Eigen::ArrayXf> observed(labels.data(), pairs);
        const double twice = outputs == 1 ? 1.0 : 2.0;
        // An output a column, the pairs down it.
        Eigen::MatrixXf gradients(pairs, outputs), curvatures(pairs, outputs);
        for (std::int32_t round = 0; round < rounds; ++round) {
            StopIfCancelled(cancel);
            // The probabilities a block of pairs at a time, so that they never
            // take as much room as the gradients.
            for (Eigen::Index start = 0; start < pairs; start += kBlockRows) {
                const Eigen::Index count = std::min(kBlockRows, pairs - start);
                const Eigen::ArrayXXd probabilities = model.Probabilities(x.middleRows(start, count));
                const auto labelled = observed.segment(start, count);
                for (Eigen::Index k = 0; k < outputs; ++k) {
                    const auto p = probabilities.col(k);
                    const Eigen::ArrayXd truth = outputs == 1
                                                     ? labelled.cast<double>().eval()
                                                     : (labelled == static_cast<float>(k)).cast<double>().eval();
                    gradients.col(k).segment(start, count) = (p - truth).cast<float>().matrix();
                    curvatures.col(k).segment(start, count) = (twice * p * (1.0 - p)).max(1e-16).cast<float>().matrix();
                }
            }
            for (Eigen::Index k = 0; k < outputs; ++k) {
                const double gradient = gradients.col(k).cast<double>().sum();
                const double curvature = curvatures.col(k).cast<double>().sum();
                const double step = curvature < 1e-5 ? 0.0 : -kLinearStep * gradient / curvature;
                model.Weight(k, 0) += step;
                gradients.col(k) += (curvatures.col(k).cast<double>() * step).cast<float>();
            }
            for (Eigen::Index k = 0; k < outputs; ++k)
                for (Eigen::Index f = 0; f < x.cols(); ++f) {
                    const auto value = x.col(f).cast<double>();
                    const double gradient = gradients.col(k).cast<double>().dot(value);
                    const double curvature = curvatures.col(k).cast<double>().dot(value.cwiseAbs2());
                    double& weight = model.Weight(k, f + 1);
                    const double step =
                        curvature < 1e-5 ? 0.0 : -kLinearStep * (gradient + lambda * weight) / (curvature + lambda);
                    weight += step;
                    gradients.col(k) += (curvatures.col(k).cast<double>().cwiseProduct(value) * step).cast<float>();
                }
        }
        return model;
    }

    // Each code's probability, or the rain's chance alone, for rows of
    // features: a row a pair, a column an output.
    template <class TRows> Eigen::ArrayXXd Probabilities(const Eigen::MatrixBase<TRows>& x) const {
        const auto outputs = static_cast<Eigen::Index>(Outputs);
        const TConstWeights weights(Weights.data());
        // The margins, summed a feature at a time (a product of the whole
        // matrix would first make a copy of the features in double), then
        // made probabilities in place.
        Eigen::ArrayXXd shares(x.rows(), outputs);
        for (Eigen::Index k = 0; k < outputs; ++k) {
            shares.col(k).setConstant(weights(k, 0));
            for (Eigen::Index f = 0; f < x.cols(); ++f)
                shares.col(k) += x.col(f).template cast<double>().array() * weights(k, f + 1);
        }
        if (outputs == 1)
            return 1.0 / (1.0 + (-shares).exp());
        const Eigen::ArrayXd largest = shares.rowwise().maxCoeff();
        shares.colwise() -= largest;
        shares = shares.exp();
        const Eigen::ArrayXd sums = shares.rowwise().sum();
        shares.colwise() /= sums;
        return shares;
    }

    std::size_t Outputs = 0;
    // For each output, its intercept then its coefficients.
    std::array<double, kMaxOutputs*(kStatisticalFeatures + 1)> Weights{};

private:
    using TConstWeights =
        Eigen::Map<const Eigen::Matrix<double, kMaxOutputs, kStatisticalFeatures + 1, Eigen::RowMajor>>;
    double& Weight(Eigen::Index output, Eigen::Index column) {
        return Weights[static_cast<std::size_t>(output) * (kStatisticalFeatures + 1) +
                       static_cast<std::size_t>(column)];
    }
};

// The codes, then the rain; then the two temperatures.
enum TTarget : std::size_t { kDirection, kSky, kSpeed, kRain, kTempMin, kTempMax, kTargetCount };
// Class counts indexed by TTarget: 8 directions, 4 skies, 4 speeds, rain or no rain. The tests
// "target < 4" and the sums kTempMin + temperature depend on the enum keeping the four classified
// targets first and the two temperatures side by side.
constexpr std::array<std::int32_t, 4> kClasses{8, 4, 4, 2};

// Neighbouring entries need not be neighbouring dates, so the day numbers are compared. The index
// test comes first and keeps index - 1 from going below zero.
bool HasDayBefore(const TDayArchive& archive, std::int32_t index) {
    return index > 0 && archive.DayNumberAt(index - 1) == archive.DayNumberAt(index) - 1;
}

constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

// A sky that cannot be seen (9) is taken as overcast (8); a cover not
// measured is missing.
double Cloud(const TArchiveDay& day) {
    if (!HasCloudCover(day))
        return kNotMeasured;
    return day.Aux3 >= 9 ? 8.0 : static_cast<double>(day.Aux3);
}

double MeanWind(const TArchiveDay& day) {
    return HasMeanWind(day) ? static_cast<double>(day.Aux1) : kNotMeasured;
}

// A calm day has no direction: its angle is missing.
double DirectionAngle(std::int32_t code) {
    return code == 0 ? kNotMeasured : static_cast<double>(code - 1) * std::numbers::pi / 4.0;
}

// What a model must learn for one pair of days. Codes 1..n become the classes 0..n-1 that XGBoost
// expects, rain becomes a yes or no at 1.0, and a temperature becomes its change since the
// evening's day, which Predict adds back.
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
    // The list must not be empty. With n = 25, one tenth gives (25 + 9) / 10 - 1 = 2, the third
    // smallest value, and nine tenths give (225 + 9) / 10 - 1 = 22, the 23rd.
    const std::size_t n = values.size();
    const auto rank = values.begin() + static_cast<std::ptrdiff_t>((tenths * n + 9) / 10 - 1);
    std::nth_element(values.begin(), rank, values.end());
    return *rank;
}

// Appends the raw memory of the value, so it suits only plain types without pointers, and the
// bytes follow the byte order and type sizes of the machine that wrote them.
template <class T> void Put(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}
// The counterpart of Put. On too few bytes it returns false and changes neither argument;
// otherwise it moves the view past the value. The copy by memcpy is needed because the bytes may
// not be aligned for the type.
template <class T> bool Take(std::string_view& bytes, T& value) {
    if (bytes.size() < sizeof value)
        return false;
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return true;
}

constexpr std::string_view kMagic = "previsions statistique 4\n";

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
        features.push_back(!HasDirection(day) ? kNotMeasured : day.DirCode == code ? 1.0 : 0.0);
    features.push_back(std::sin(DirectionAngle(day.DirCode)));
    features.push_back(std::cos(DirectionAngle(day.DirCode)));
    features.push_back(day.SpeedCode);
    features.push_back(day.SkyCode);
    features.push_back(day.TempMin);
    features.push_back(day.TempMax);
    features.push_back(day.Aux4);
    features.push_back(std::log1p(std::max(day.Rain, 0.0)));
    features.push_back(MeanWind(day));
    features.push_back(HasHumidity(day) ? day.Aux2 : kNotMeasured); // -1: not measured
    features.push_back(Cloud(day));
    features.push_back(std::sin(DirectionAngle(before.DirCode)));
    features.push_back(std::cos(DirectionAngle(before.DirCode)));
    features.push_back(MeanWind(before));
    features.push_back(Cloud(before));
    features.push_back(std::log1p(std::max(before.Rain, 0.0)));
    features.push_back(day.TempMin - before.TempMin);
    features.push_back(day.TempMax - before.TempMax);
    features.push_back(day.Aux4 - before.Aux4);
    features.push_back(before.TempMin - twoBefore.TempMin);
    features.push_back(before.TempMax - twoBefore.TempMax);
    // NaN where a pressure (or a mean temperature, above) is missing, and so
    // its changes.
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
    std::array<TTrees, kTargetCount> Trees;
    std::array<TLogistic, 4> Logistic; // the codes and the rain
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
    // out of the penalty; `values` as the linear models read them, a missing
    // feature 0, its mean (MissingAsZero).
    void FitRidge(const TDayArchive& archive, const std::vector<std::int32_t>& evenings,
                  const std::vector<float>& values) {
        // Summed pair by pair rather than from a matrix of the features in
        // double, which would hold twice the bytes of the floats themselves.
        const std::size_t n = evenings.size();
        const auto p = static_cast<Eigen::Index>(kStatisticalFeatures);
        const auto feature = [&](std::size_t row, Eigen::Index f) {
            return static_cast<double>(values[row * kStatisticalFeatures + static_cast<std::size_t>(f)]);
        };
        std::array<std::vector<double>, 2> y;
        std::array<double, 2> targetMeans{};
        for (std::size_t temperature = 0; temperature < 2; ++temperature) {
            y[temperature].resize(n);
            for (std::size_t row = 0; row < n; ++row) {
                y[temperature][row] =
                    TargetValue(archive[evenings[row]], archive[evenings[row] + 1], kTempMin + temperature);
                targetMeans[temperature] += y[temperature][row];
            }
            targetMeans[temperature] /= static_cast<double>(n);
        }
        Eigen::VectorXd means = Eigen::VectorXd::Zero(p);
        for (std::size_t row = 0; row < n; ++row)
            for (Eigen::Index f = 0; f < p; ++f)
                means(f) += feature(row, f);
        means /= static_cast<double>(n);
        // The lower half of the centred features' Gram matrix, which is all
        // the solver reads, and their products with the centred targets.
        Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(p, p);
        std::array<Eigen::VectorXd, 2> products{Eigen::VectorXd::Zero(p), Eigen::VectorXd::Zero(p)};
        Eigen::VectorXd centred(p);
        for (std::size_t row = 0; row < n; ++row) {
            for (Eigen::Index f = 0; f < p; ++f)
                centred(f) = feature(row, f) - means(f);
            gram.selfadjointView<Eigen::Lower>().rankUpdate(centred);
            for (std::size_t temperature = 0; temperature < 2; ++temperature)
                products[temperature] += centred * (y[temperature][row] - targetMeans[temperature]);
        }
        gram.diagonal().array() += kRidgeLambda * static_cast<double>(n);
        const Eigen::LDLT<Eigen::MatrixXd, Eigen::Lower> solver(gram);
        for (std::size_t temperature = 0; temperature < 2; ++temperature) {
            const double mean = targetMeans[temperature];
            const Eigen::VectorXd beta = solver.solve(products[temperature]);
            auto& coefficients = Ridge[temperature];
            coefficients[0] = mean - means.dot(beta);
            for (Eigen::Index f = 0; f < p; ++f)
                coefficients[static_cast<std::size_t>(f + 1)] = beta(f);
            std::vector<double> residuals(evenings.size());
            for (std::size_t row = 0; row < n; ++row)
                residuals[row] =
                    y[temperature][row] - RidgeChange(temperature, values.data() + row * kStatisticalFeatures);
            Residuals[temperature] = {Percentile(residuals, 1), Percentile(residuals, 9)};
        }
    }

    // Expects a row already standardised. A missing feature is skipped, which equals giving it its
    // mean, 0 after standardising, just as the regression was fitted.
    double RidgeChange(std::size_t temperature, const float* row) const {
        const auto& coefficients = Ridge[temperature];
        double value = coefficients[0];
        for (std::size_t f = 0; f < kStatisticalFeatures; ++f)
            if (!std::isnan(row[f]))
                value += coefficients[f + 1] * static_cast<double>(row[f]);
        return value;
    }
};

// The special members are defined here because TImpl is complete only in this file. A moved-from
// object has no TImpl left, so it may only be destroyed or assigned to.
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
    MissingAsZero(values);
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

    // The codes' and the rain's labels, made for each model as it is fitted.
    const auto codeLabels = [&](std::size_t target) {
        std::vector<float> labels(evenings.size());
        for (std::size_t row = 0; row < evenings.size(); ++row)
            labels[row] = static_cast<float>(TargetValue(archive[evenings[row]], archive[evenings[row] + 1], target));
        return labels;
    };
    for (std::size_t target = 0; target < 4; ++target)
        impl.Logistic[target] =
            TLogistic::Fit(LinearFeatures(values), codeLabels(target), kClasses[target], kLinearRounds, cancel);

    // The boosters one after the other, each kept as its trees (TTrees) and
    // freed once trained, so that only one holds its training buffers
    // (gradients, histograms, predictions) at a time.
    const auto train = [&](const TMatrix& data, std::size_t target,
                           const std::vector<std::pair<const char*, const char*>>& parameters, std::int32_t rounds) {
        const bool temperature = target >= kTempMin;
        const std::vector<float> labels = temperature ? std::vector<float>() : codeLabels(target);
        const std::vector<float>& given = temperature ? residuals[target - kTempMin] : labels;
        Check(XGDMatrixSetFloatInfo(data.Get(), "label", given.data(), given.size()));
        const std::int32_t classes = temperature ? 1 : kClasses[target];
        const std::string objective = temperature   ? "reg:squarederror"
                                      : classes > 2 ? "multi:softprob"
                                                    : "binary:logistic";
        // The booster and its training buffers are freed before its trees
        // are read from their UBJSON, which takes a few MB of its own.
        const std::string ubjson = TBooster::Train(data, parameters, objective, classes, rounds, cancel).Ubjson();
        return TTrees::Of(ubjson);
    };
    {
        // The trees tell a missing feature from any value: the features
        // again, NaN kept, once the linear models' are freed. A feature that
        // no pair has (the pressure, in an archive without it) is a constant
        // 0 for the trees rather than missing: the same trees, and XGBoost
        // keeps its bins dense, smaller and quicker to fit. The features are
        // then needed no more: only the trees' bins are kept while they are
        // trained.
        values = std::vector<float>();
        values = impl.Standardised(archive, evenings);
        for (std::size_t f = 0; f < kStatisticalFeatures; ++f)
            if (counts[f] == 0.0)
                for (std::size_t row = 0; row < evenings.size(); ++row)
                    values[row * kStatisticalFeatures + f] = 0.0f;
        const TMatrix data = TMatrix::Quantised(values, evenings.size());
        values = std::vector<float>();
        for (std::size_t target = 0; target < kTargetCount; ++target)
            impl.Trees[target] =
                train(data, target, target >= kTempMin ? kTemperatureTreeParameters : kTreeParameters, kTreeRounds);
    }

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
    const TImpl& impl = *Impl;
    const std::vector<float> values = impl.Standardised(archive, evenings);
    std::array<std::vector<float>, kTargetCount> trees;
    for (std::size_t target = 0; target < kTargetCount; ++target)
        trees[target] = impl.Trees[target].Predict(values, evenings.size(),
                                                   target < kRain ? static_cast<std::size_t>(kClasses[target]) : 1);
    std::vector<float> linearValues = values;
    MissingAsZero(linearValues);
    std::array<Eigen::ArrayXXd, 4> logistic;
    for (std::size_t target = 0; target < 4; ++target)
        logistic[target] = impl.Logistic[target].Probabilities(LinearFeatures(linearValues));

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
                                     logistic[target](static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(k)));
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
            0.5 * (static_cast<double>(trees[kRain][row]) + logistic[kRain](static_cast<Eigen::Index>(row), 0));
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

// A list of one evening yields exactly one forecast, trained models or not, so front() is valid.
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
    for (const TTrees& trees : impl.Trees) {
        std::string model;
        trees.Save(model);
        Put(bytes, static_cast<std::uint64_t>(model.size()));
        bytes += model;
    }
    for (const TLogistic& logistic : impl.Logistic)
        Put(bytes, logistic.Weights);
    return bytes;
}

std::optional<TStatisticalModels> TStatisticalModels::Load(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    bytes.remove_prefix(kMagic.size());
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
    for (TTrees& trees : impl.Trees) {
        std::uint64_t size = 0;
        if (!Take(bytes, size) || size > bytes.size())
            return std::nullopt;
        std::optional<TTrees> read = TTrees::Load(bytes.substr(0, static_cast<std::size_t>(size)));
        if (!read)
            return std::nullopt;
        trees = std::move(*read);
        bytes.remove_prefix(static_cast<std::size_t>(size));
    }
    for (std::size_t target = 0; target < 4; ++target) {
        impl.Logistic[target].Outputs = TLogistic::OutputsFor(kClasses[target]);
        if (!Take(bytes, impl.Logistic[target].Weights))
            return std::nullopt;
    }
    if (!bytes.empty())
        return std::nullopt;
    return models;
}

// Starts from a copy of the first forecast, so whatever is not mixed below, such as Evening and
// Date, comes from it. Both forecasts should therefore concern the same day. Codes and rain use
// one share, temperatures the other.
TAnalogueForecast AverageForecasts(const TAnalogueForecast& first, const TAnalogueForecast& second, double secondShare,
                                   double secondTemperatureShare) {
    TAnalogueForecast average = first;
    const double firstShare = 1.0 - secondShare;
    const double firstTemperatureShare = 1.0 - secondTemperatureShare;
    // Mixes in place and picks the code from the mixed values, which may differ from both
    // forecasts' own choices. With a second share of 0.25, probabilities 0.6 and 0.2 give 0.5.
    // Only codes already mixed are compared, index 0 is untouched, and a tie keeps the lower code.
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
    // The interval's ends are averaged like the value itself: lows of 2 and 4 with a second share
    // of 0.5 give 3.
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

// The order of the arguments matters: both default shares are the weight of the statistical
// forecast, which must come second.
TAnalogueForecast DefaultForecast(const TAnalogueForecast& analogues, const TAnalogueForecast& statistical) {
    return AverageForecasts(analogues, statistical, kDefaultStatisticalShare, kDefaultStatisticalTemperatureShare);
}

std::string StatisticalSettingsText() {
    std::string text(kMagic);
    const auto add = [&](const std::vector<std::pair<const char*, const char*>>& parameters) {
        for (const auto& [name, value] : parameters)
            text.append(name).append("=").append(value).append(" ");
        text += "\n";
    };
    add(kCommonParameters);
    add(kTreeParameters);
    add(kTemperatureTreeParameters);
    text += "features " + std::to_string(kStatisticalFeatures) + " rounds " + std::to_string(kTreeRounds) + " " +
            std::to_string(kLinearRounds) + " ridge " + FileExact(kRidgeLambda) + " step " + FileExact(kLinearStep) +
            " lambda " + FileExact(kLinearLambda) + "\n";
    int major = 0, minor = 0, patch = 0;
    XGBoostVersion(&major, &minor, &patch);
    text += "xgboost " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "\n";
    return text;
}
