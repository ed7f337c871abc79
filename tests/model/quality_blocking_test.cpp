// The quality assessment's figures do not follow the blocks Eigen splits its
// products into, which it sizes by the processor's caches: the same bits for
// a long spectrum (549 points, the longest products) whatever cache sizes
// Eigen is given.
#include <gtest/gtest.h>

#include <Eigen/Core>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine_spectrum.h"
#include "imputil/model/quality.h"

namespace {

// Every figure of the assessment, as bits.
std::vector<uint64_t> figures(const QUALITY& q) {
    std::vector<double> v = {q.kk_mu, q.kk_rms_pct, q.kk_max_pct, q.kk_rest_pct, q.kk_corr, q.noise_mag,
                             q.noise_deg, q.fit_rms_pct, q.hf_rms_pct, q.hf_ratio, q.se_r0, q.se_rinf,
                             q.se_recf, q.se_ricf, q.se_alpha, q.se_fc_khz, q.se_td_ns, q.recf, q.ricf,
                             q.cov_recf_recf, q.cov_recf_ricf, q.cov_ricf_ricf, q.stray_pf, q.se_stray_pf,
                             q.stray_z, q.recf_no_stray, q.ricf_no_stray, q.stray_ricf_pct};
    for (const std::vector<double>* w : {&q.kk_re, &q.kk_im, &q.fit_re, &q.fit_im}) v.insert(v.end(), w->begin(), w->end());
    std::vector<uint64_t> bits(v.size());
    memcpy(bits.data(), v.data(), v.size() * sizeof(double));
    bits.push_back(uint64_t(q.kk_elements));
    return bits;
}

TEST(QualityBlocking, TheSameBitsWhateverCachesEigenIsGiven) {
    const TISSUE t = test_tissue();
    std::vector<QUALITY_POINT> pts;
    uint64_t s = 99;
    for (int i = 0; i < 549; i++) {
        double f = 5 * std::pow(200.0, i / 548.0), Z, ph;
        tissue_point(t, f, &Z, &ph);
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        double u = double(s >> 11) * 0x1p-53 - 0.5;  // some noise, then the data file's rounding
        pts.push_back({f, std::round(Z * (1 + 0.004 * u) * 10) / 10, std::round((ph + 0.2 * u) * 10) / 10, i % 97 != 5});
    }
    const COLE_TRUTH c = cole_truth(t);
    QUALITY_FIT fit{c.rinf + 0.3, c.rp - 0.2, c.alpha + 0.001, c.tor, c.td, 1};
    const std::ptrdiff_t l1 = Eigen::l1CacheSize(), l2 = Eigen::l2CacheSize(), l3 = Eigen::l3CacheSize();
    QUALITY first = assess_quality(pts, fit);
    ASSERT_TRUE(first.kk_done && first.se_ok && first.stray_done) << first.se_note;
    std::vector<uint64_t> want = figures(first);
    // Small and large caches of today's processors, and tiny ones that cut
    // every product into many blocks.
    const std::ptrdiff_t sizes[][3] = {{48 << 10, 1 << 20, 384 << 20}, {32 << 10, 512 << 10, 32 << 20},
                                       {48 << 10, 2 << 20, 105 << 20}, {4 << 10, 16 << 10, 64 << 10},
                                       {1 << 10, 4 << 10, 8 << 10}};
    for (const auto& c : sizes) {
        Eigen::setCpuCacheSizes(c[0], c[1], c[2]);
        std::vector<uint64_t> got = figures(assess_quality(pts, fit));
        EXPECT_TRUE(got == want) << "L1 " << c[0] << ", L2 " << c[1] << ", L3 " << c[2];
    }
    Eigen::setCpuCacheSizes(l1, l2, l3);
}

}  // namespace
