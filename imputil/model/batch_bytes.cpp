// A set's result of the batch run as bytes, for the pipe from the worker that
// fitted it. The fit is plain data of a fixed size and goes as its bytes; the
// assessment holds vectors and texts, so each of its fields goes in turn,
// a number as its bytes, a vector or text as a 32-bit count and its
// elements. One list of the fields (carry_quality) serves both directions,
// so that they cannot disagree.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "imputil/model/model_batch.h"

namespace {

// Nothing of an assessment is longer: a vector holds at most one value per
// point, a reason or note is a short line, and the reasons are few.
constexpr uint32_t MAX_VALUES = uint32_t(MAX_POINTS);
constexpr uint32_t MAX_TEXT = 1024;
constexpr uint32_t MAX_TEXTS = 64;
constexpr uint32_t MAX_MADE = uint32_t(16) << 20;  // a caller's product of the set

struct Writer {
    std::string& out;
    template <class T>
    bool operator()(const T& v) {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            out += char(v ? 1 : 0);
        } else {
            out.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        return true;
    }
    bool count(size_t n) { return (*this)(uint32_t(n)); }
    bool operator()(const std::string& s) {
        count(s.size());
        out += s;
        return true;
    }
    bool operator()(const std::vector<double>& v) {
        count(v.size());
        for (double x : v) (*this)(x);
        return true;
    }
    bool operator()(const std::vector<std::string>& v) {
        count(v.size());
        for (const std::string& s : v) (*this)(s);
        return true;
    }
    bool operator()(const double (&m)[5][5]) {
        for (const auto& row : m)
            for (double x : row) (*this)(x);
        return true;
    }
};

struct Reader {
    const std::string& in;
    size_t at = 0;
    bool take(void* to, size_t n) {
        if (n > in.size() - at) return false;
        if (n == 0) return true;  // an empty list has no storage to copy into
        memcpy(to, in.data() + at, n);
        at += n;
        return true;
    }
    template <class T>
    bool operator()(T& v) {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            // Only 0 and 1 are a bool: any other byte is not one of ours.
            unsigned char b;
            if (!take(&b, 1) || b > 1) return false;
            v = b != 0;
            return true;
        } else {
            return take(&v, sizeof v);
        }
    }
    bool count(uint32_t& n, uint32_t most) { return (*this)(n) && n <= most; }
    bool text(std::string& s, uint32_t most) {
        uint32_t n;
        if (!count(n, most)) return false;
        if (n > in.size() - at) return false;
        s.assign(in.data() + at, n);
        at += n;
        return true;
    }
    bool operator()(std::string& s) { return text(s, MAX_TEXT); }
    bool operator()(std::vector<double>& v) {
        uint32_t n;
        if (!count(n, MAX_VALUES) || n * sizeof(double) > in.size() - at) return false;
        v.resize(n);
        return take(v.data(), n * sizeof(double));
    }
    bool operator()(std::vector<std::string>& v) {
        uint32_t n;
        if (!count(n, MAX_TEXTS)) return false;
        v.resize(n);
        for (std::string& s : v)
            if (!(*this)(s)) return false;
        return true;
    }
    bool operator()(double (&m)[5][5]) { return take(m, sizeof m); }
};

// Every field of the assessment, in one order; Q is QUALITY or const QUALITY.
template <class IO, class Q>
bool carry_quality(IO& io, Q& q) {
    return io(q.verdict) && io(q.reasons) &&
           io(q.kk_done) && io(q.no_reading_khz) && io(q.kk_outlier_pct) && io(q.kk_elements) &&
           io(q.kk_mu) && io(q.kk_re) && io(q.kk_im) && io(q.kk_rms_pct) && io(q.kk_max_pct) &&
           io(q.kk_max_khz) && io(q.kk_outlier) && io(q.kk_rest_pct) && io(q.kk_corr) &&
           io(q.kk_drift) && io(q.noise_mag) && io(q.noise_deg) && io(q.used_noise_mag) &&
           io(q.used_noise_deg) &&
           io(q.fit_re) && io(q.fit_im) && io(q.fit_rms_pct) && io(q.fit_noise_mag) &&
           io(q.fit_noise_deg) && io(q.removed_khz) && io(q.removed_upper) && io(q.td_ns) &&
           io(q.hf_artefact) && io(q.hf_rms_pct) && io(q.hf_ratio) && io(q.hf_from_khz) &&
           io(q.se_ok) && io(q.se_note) && io(q.se_r0) && io(q.se_rinf) && io(q.se_recf) &&
           io(q.se_ricf) && io(q.se_alpha) && io(q.se_fc_khz) && io(q.se_td_ns) && io(q.recf) &&
           io(q.ricf) && io(q.cov_recf_recf) && io(q.cov_recf_ricf) && io(q.cov_ricf_ricf) &&
           io(q.cov_par) &&
           io(q.stray_done) && io(q.stray_pf) && io(q.se_stray_pf) && io(q.stray_z) &&
           io(q.recf_no_stray) && io(q.ricf_no_stray) && io(q.stray_ricf_pct) && io(q.stray) &&
           io(q.stray_upper_removed);
}

template <class IO, class B>
bool carry_index(IO& io, B& b) {
    return io(b.ok) && io(b.phase50_deg) && io(b.z200_z5) && io(b.r0_rinf) && io(b.se_ok) &&
           io(b.se_phase50_deg) && io(b.se_z200_z5) && io(b.se_r0_rinf);
}

// Counts out of range would index beyond the fit's arrays.
bool fit_in_range(const FIT_RESULT& f) {
    return f.points >= 0 && f.points <= MAX_POINTS && f.points_used >= 0 && f.points_used <= f.points &&
           f.stages >= 1 && f.stages <= MAX_HISTORY;
}

}  // namespace

// A set without a fit is the one byte 0; a fit is 1, the fit's bytes, then
// 0, or 1 and its assessment, then what the caller made of it.
std::string batch_set_bytes(const BATCH_SET& r) {
    std::string out;
    Writer w{out};
    w(r.fitted);
    if (!r.fitted) return out;
    out.append(reinterpret_cast<const char*>(&r.fit), sizeof r.fit);
    w(r.assessed);
    if (r.assessed) {
        carry_quality(w, r.quality);
        carry_index(w, r.index);
    }
    w(r.made);
    return out;
}

bool batch_set_from_bytes(const std::string& bytes, BATCH_SET& r) {
    r.fitted = r.assessed = false;
    r.made.clear();
    Reader in{bytes};
    bool fitted = false, assessed = false;
    if (!in(fitted)) return false;
    if (!fitted) return in.at == bytes.size();
    if (!in.take(&r.fit, sizeof r.fit) || !fit_in_range(r.fit) || !in(assessed)) return false;
    if (assessed) {
        r.quality = QUALITY();
        r.index = BODY_INDEX();
        if (!carry_quality(in, r.quality) || !carry_index(in, r.index)) return false;
    }
    if (!in.text(r.made, MAX_MADE)) return false;
    // Bytes left over are a result of another form.
    if (in.at != bytes.size()) return false;
    r.fitted = true;
    r.assessed = assessed;
    return true;
}
