#include "canvas/rgb_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrel {

namespace {

static_assert(std::endian::native == std::endian::little, "bits are stored eight bytes at a time");

constexpr std::size_t kMaxMatch = 258;       // the longest back-reference deflate has
constexpr std::size_t kWindow = 32768;       // how far back a reference may reach
constexpr std::uint32_t kRgb = 0x00ffffff;   // the bytes of a pixel that are written
constexpr std::uint32_t kAdlerBase = 65521;  // the largest prime below 65536
constexpr int kLiterals = 286;               // bytes, end of block, lengths 3..258
constexpr int kEndOfBlock = 256;
constexpr int kDistances = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
// Tokens kept before they are coded as one block: a page makes a few blocks,
// each with codes fitted to its own part of the picture.
constexpr std::size_t kBlockTokens = 16384;

// RFC 1951 3.2.5: the lengths and distances each symbol starts at, and its extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block's header lists the code lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The index of the last table entry not above `value`.
template <std::size_t N>
constexpr int symbol_index(const std::array<std::uint16_t, N>& base, std::size_t value) {
    int i = 0;
    while (i + 1 < static_cast<int>(N) && base[static_cast<std::size_t>(i) + 1] <= value)
        ++i;
    return i;
}

constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthIndex = [] {
    std::array<std::uint8_t, kMaxMatch + 1> index{};
    for (std::size_t length = 3; length <= kMaxMatch; ++length)
        index[length] = static_cast<std::uint8_t>(symbol_index(kLengthBase, length));
    return index;
}();

// Distance symbols: distances 1..256 by themselves, longer ones by their
// multiple of 128 (the codes above 256 all start at 1 more than such a multiple).
constexpr std::array<std::uint8_t, 512> kDistanceIndex = [] {
    std::array<std::uint8_t, 512> index{};
    for (std::size_t d = 1; d <= 256; ++d)
        index[d - 1] = static_cast<std::uint8_t>(symbol_index(kDistanceBase, d));
    for (std::size_t d = 257; d <= kWindow; d += 128)
        index[256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(symbol_index(kDistanceBase, d));
    return index;
}();

constexpr std::size_t distance_symbol(std::size_t distance) {
    return distance <= 256 ? kDistanceIndex[distance - 1]
                           : kDistanceIndex[256 + ((distance - 1) >> 7)];
}

// Code lengths of a Huffman code for `freq`, none longer than `limit`. Two
// symbols at least get a code: inflate wants a complete code.
void huffman_lengths(const std::uint32_t* freq_in, int n, int limit, std::uint8_t* lengths) {
    std::array<std::uint32_t, kLiterals> freq{};
    std::copy(freq_in, freq_in + n, freq.begin());
    int used = static_cast<int>(
        std::count_if(freq.begin(), freq.begin() + n, [](std::uint32_t f) { return f != 0; }));
    for (int s = 0; used < 2 && s < n; ++s) {
        if (freq[static_cast<std::size_t>(s)] == 0) {
            freq[static_cast<std::size_t>(s)] = 1;
            ++used;
        }
    }
    // A leaf as its frequency above its symbol: sorting the numbers sorts the leaves.
    std::array<std::uint64_t, kLiterals> order{};
    std::array<std::uint64_t, 2 * kLiterals> weight{};
    std::array<std::uint16_t, 2 * kLiterals> parent{};
    std::array<std::uint8_t, 2 * kLiterals> depth{};
    for (;;) {
        std::size_t m = 0;
        for (int s = 0; s < n; ++s) {
            const std::uint64_t f = freq[static_cast<std::size_t>(s)];
            if (f != 0) order[m++] = f << 16 | static_cast<std::uint64_t>(s);
        }
        std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(m));
        // Two queues: the leaves by weight, and the inner nodes, which come
        // out of the merging already in order of weight.
        for (std::size_t i = 0; i < m; ++i)
            weight[i] = order[i] >> 16;
        std::size_t leaf = 0, node = m;
        const auto take = [&](std::size_t next) {
            if (leaf < m && (node == next || weight[leaf] <= weight[node])) return leaf++;
            return node++;
        };
        for (std::size_t next = m; next < 2 * m - 1; ++next) {
            const std::size_t a = take(next);
            const std::size_t b = take(next);
            weight[next] = weight[a] + weight[b];
            parent[a] = parent[b] = static_cast<std::uint16_t>(next);
        }
        depth[2 * m - 2] = 0;
        int longest = 0;
        for (std::size_t i = 2 * m - 2; i-- > 0;) {
            depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
            if (i < m) longest = std::max<int>(longest, depth[i]);
        }
        if (longest <= limit) {
            std::fill(lengths, lengths + n, std::uint8_t{0});
            for (std::size_t i = 0; i < m; ++i)
                lengths[order[i] & 0xffff] = depth[i];
            return;
        }
        // Too deep: flatten the frequencies and build again.
        for (int s = 0; s < n; ++s)
            freq[static_cast<std::size_t>(s)] = (freq[static_cast<std::size_t>(s)] + 1) / 2;
    }
}

// Each byte with its bits in the other order.
constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
    std::array<std::uint8_t, 256> reversed{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i)
            reversed[b] |= static_cast<std::uint8_t>((b >> i & 1) << (7 - i));
    return reversed;
}();

// The canonical codes of RFC 1951 3.2.2, bit-reversed: deflate sends a code's
// first bit first, and bits go into the stream from the low end.
void canonical_codes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
    std::array<std::uint16_t, kMaxCodeBits + 1> count{};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    std::array<std::uint16_t, kMaxCodeBits + 1> next{};
    unsigned code = 0;
    for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
        code = (code + count[static_cast<std::size_t>(bits) - 1]) << 1;
        next[static_cast<std::size_t>(bits)] = static_cast<std::uint16_t>(code);
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        const unsigned c = next[static_cast<std::size_t>(len)]++;
        const unsigned reversed = kReversedBytes[c & 0xff] << 8 | kReversedBytes[c >> 8];
        codes[s] = static_cast<std::uint16_t>(reversed >> (16 - len));
    }
}

// A run of bytes' part in the Adler-32 checksum: the sum of its bytes and the
// sum of each byte times its place counted from the run's end (the last byte's
// place is 1), both modulo 65521. Adding bytes x1..xn to a checksum (a, b)
// makes it (a + sum, b + n*a + weighted).
struct RowSums {
    std::uint64_t sum = 0;
    std::uint64_t weighted = 0;

    // These bytes followed by `bytes` more with their own sums.
    void append(std::uint64_t bytes, std::uint64_t more_sum, std::uint64_t more_weighted) {
        weighted = (weighted + bytes % kAdlerBase * sum + more_weighted) % kAdlerBase;
        sum = (sum + more_sum) % kAdlerBase;
    }
};

// Up to 4096 pixels at a time: the sums stay far inside their integers.
constexpr std::size_t kSumChunk = 4096;

void append_pixels(RowSums& sums, const std::uint32_t* pixels, std::size_t count) {
    // With s the byte sum of a pixel, its red, green and blue bytes weigh 3u,
    // 3u-1 and 3u-2, u its place from the end in pixels: the total of the
    // running sums is the sum of u*s.
    std::uint64_t running = 0, by_place = 0, green = 0, blue = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint32_t p = pixels[j];
        const std::uint32_t g = (p >> 8) & 0xff, b = p & 0xff;
        running += ((p >> 16) & 0xff) + g + b;
        by_place += running;
        green += g;
        blue += b;
    }
    sums.append(3 * count, running, 3 * by_place - green - 2 * blue);
}

bool same_colour(std::uint32_t a, std::uint32_t b) {
    return ((a ^ b) & kRgb) == 0;
}

// The passes over every pixel of a row are most of the work: where the
// processor has AVX2 they take eight pixels a step, else four (SSE2, which
// every x86-64 processor has), else one.
struct PixelKernels {
    // The marks of 64 pixels: bit k set where a[k] has the colour of b[k].
    std::uint64_t (*same_64)(const std::uint32_t* a, const std::uint32_t* b);
    // Up to kSumChunk pixels into a row's sums.
    void (*append)(RowSums& sums, const std::uint32_t* pixels, std::size_t count);
};

std::uint64_t same_64_plain(const std::uint32_t* a, const std::uint32_t* b) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 64; ++k)
        word |= std::uint64_t{same_colour(a[k], b[k])} << k;
    return word;
}

#if defined(__SSE2__)
std::uint64_t same_64_sse2(const std::uint32_t* a, const std::uint32_t* b) {
    const __m128i rgb = _mm_set1_epi32(kRgb);
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 64; k += 4) {
        const __m128i diff =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
        const __m128i same = _mm_cmpeq_epi32(_mm_and_si128(diff, rgb), _mm_setzero_si128());
        word |= std::uint64_t(static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)))) << k;
    }
    return word;
}

// Four pixels (12 bytes) a step. Within a step the bytes weigh 12 down to 1;
// each step also adds 12 times the sum of all bytes before it.
void append_sse2(RowSums& sums, const std::uint32_t* pixels, std::size_t count) {
    const __m128i zero = _mm_setzero_si128();
    // 16-bit lanes in memory order: blue, green, red, alpha of two pixels.
    const __m128i ones = _mm_setr_epi16(1, 1, 1, 0, 1, 1, 1, 0);
    const __m128i first_two = _mm_setr_epi16(10, 11, 12, 0, 7, 8, 9, 0);
    const __m128i last_two = _mm_setr_epi16(4, 5, 6, 0, 1, 2, 3, 0);
    __m128i sum = zero, before = zero, weighted = zero;
    const std::size_t steps = count / 4;
    for (std::size_t i = 0; i < steps; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        before = _mm_add_epi32(before, sum);
        sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones)));
        weighted = _mm_add_epi32(
            weighted, _mm_add_epi32(_mm_madd_epi16(lo, first_two), _mm_madd_epi16(hi, last_two)));
    }
    alignas(16) std::array<std::uint32_t, 12> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data() + 4), before);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data() + 8), weighted);
    const auto total = [&lanes](std::size_t at) {
        return std::uint64_t{lanes[at]} + lanes[at + 1] + lanes[at + 2] + lanes[at + 3];
    };
    sums.append(12 * steps, total(0), 12 * total(4) + total(8));
    append_pixels(sums, pixels + 4 * steps, count - 4 * steps);
}
#endif

#if defined(__x86_64__)
// All ones in the 32-bit lanes where a[k] has the colour of b[k], k below 8.
[[gnu::target("avx2")]] __m256i same_8_avx2(const std::uint32_t* a, const std::uint32_t* b) {
    const __m256i diff = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
    return _mm256_cmpeq_epi32(_mm256_and_si256(diff, _mm256_set1_epi32(kRgb)),
                              _mm256_setzero_si256());
}

// Thirty-two pixels a step: their lanes are packed to bytes and taken out as
// one mask. Packing works within each 128-bit half, so the groups of four
// pixels come out as 0-3, 8-11, 16-19, 24-27, 4-7, 12-15, 20-23, 28-31, and a
// permutation puts them back in order.
[[gnu::target("avx2")]] std::uint64_t same_64_avx2(const std::uint32_t* a, const std::uint32_t* b) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 64; k += 32) {
        const __m256i first =
            _mm256_packs_epi32(same_8_avx2(a + k, b + k), same_8_avx2(a + k + 8, b + k + 8));
        const __m256i second = _mm256_packs_epi32(same_8_avx2(a + k + 16, b + k + 16),
                                                  same_8_avx2(a + k + 24, b + k + 24));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(first, second), order);
        word |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))} << k;
    }
    return word;
}

// Sixteen pixels (48 bytes) a step, as append_sse2 but with fewer
// instructions: the byte sums by sums of absolute differences against zero
// (alpha masked out), the weighted ones by multiplying bytes by their weights,
// added in pairs.
[[gnu::target("avx2")]] void append_avx2(RowSums& sums, const std::uint32_t* pixels,
                                         std::size_t count) {
    const __m256i rgb = _mm256_set1_epi32(kRgb);
    // Bytes in memory order: blue, green, red, alpha of pixels 0..7, then 8..15.
    const __m256i first_weights =
        _mm256_setr_epi8(46, 47, 48, 0, 43, 44, 45, 0, 40, 41, 42, 0, 37, 38, 39, 0, 34, 35, 36, 0,
                         31, 32, 33, 0, 28, 29, 30, 0, 25, 26, 27, 0);
    const __m256i second_weights =
        _mm256_setr_epi8(22, 23, 24, 0, 19, 20, 21, 0, 16, 17, 18, 0, 13, 14, 15, 0, 10, 11, 12, 0,
                         7, 8, 9, 0, 4, 5, 6, 0, 1, 2, 3, 0);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sum = _mm256_setzero_si256(), before = sum, weighted = sum;
    const std::size_t steps = count / 16;
    for (std::size_t i = 0; i < steps; ++i) {
        const auto* at = reinterpret_cast<const __m256i*>(pixels + 16 * i);
        const __m256i first = _mm256_loadu_si256(at);
        const __m256i second = _mm256_loadu_si256(at + 1);
        before = _mm256_add_epi64(before, sum);
        sum = _mm256_add_epi64(
            sum, _mm256_add_epi64(
                     _mm256_sad_epu8(_mm256_and_si256(first, rgb), _mm256_setzero_si256()),
                     _mm256_sad_epu8(_mm256_and_si256(second, rgb), _mm256_setzero_si256())));
        // A pair of bytes times weights of 48 at most stays below 2^15; the
        // pairs are widened before the two halves are added.
        weighted = _mm256_add_epi32(
            weighted, _mm256_add_epi32(
                          _mm256_madd_epi16(_mm256_maddubs_epi16(first, first_weights), ones),
                          _mm256_madd_epi16(_mm256_maddubs_epi16(second, second_weights), ones)));
    }
    alignas(32) std::array<std::uint64_t, 8> wide{};
    alignas(32) std::array<std::uint32_t, 8> lanes{};
    _mm256_store_si256(reinterpret_cast<__m256i*>(wide.data()), sum);
    _mm256_store_si256(reinterpret_cast<__m256i*>(wide.data() + 4), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), weighted);
    std::uint64_t total_weighted = 0;
    for (const std::uint32_t lane : lanes)
        total_weighted += lane;
    sums.append(48 * steps, wide[0] + wide[1] + wide[2] + wide[3],
                48 * (wide[4] + wide[5] + wide[6] + wide[7]) + total_weighted);
    append_pixels(sums, pixels + 16 * steps, count - 16 * steps);
}
#endif

PixelKernels pixel_kernels(PixelPasses passes) {
#if defined(__x86_64__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (passes == PixelPasses::kFastest && avx2) return {same_64_avx2, append_avx2};
#endif
#if defined(__SSE2__)
    if (passes != PixelPasses::kPlain) return {same_64_sse2, append_sse2};
#endif
    return {same_64_plain, append_pixels};
}

// The filter byte is 0: it adds nothing to either sum.
RowSums row_sums(const PixelKernels& kernels, const std::uint32_t* row, std::size_t width) {
    RowSums sums;
    for (std::size_t x = 0; x < width; x += kSumChunk)
        kernels.append(sums, row + x, std::min(kSumChunk, width - x));
    return sums;
}

// The marks of pixels i to i+63 (i a multiple of 64): bit k set where a[i+k]
// has the colour of b[i+k], for i+k below n only.
std::uint64_t same_word(const PixelKernels& kernels, const std::uint32_t* a, const std::uint32_t* b,
                        std::size_t n, std::size_t i) {
    if (i + 64 <= n) return kernels.same_64(a + i, b + i);
    if (i >= n) return 0;
    // The last 64 pixels, which overlap those before: the tail too takes one
    // pass of the kernel instead of a pixel at a time.
    if (n >= 64) return kernels.same_64(a + n - 64, b + n - 64) >> (64 - (n - i));
    std::uint64_t word = 0;
    for (std::size_t k = 0; i + k < n; ++k)
        word |= std::uint64_t{same_colour(a[i + k], b[i + k])} << k;
    return word;
}

// Sets bit i of `bits` where a[i] has the colour of b[i], for i below n, and
// clears the bits after n up to the end of the word after them. True when
// every one of the n is the same.
bool mark_same(const PixelKernels& kernels, const std::uint32_t* a, const std::uint32_t* b,
               std::size_t n, std::uint64_t* bits) {
    std::uint64_t all = ~std::uint64_t{0};
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        bits[i / 64] = kernels.same_64(a + i, b + i);
        all &= bits[i / 64];
    }
    bits[i / 64] = same_word(kernels, a, b, n, i);
    if (i < n) all &= bits[i / 64] | ~std::uint64_t{0} << (n - i);
    return all == ~std::uint64_t{0};
}

class Adler32 {
  public:
    void add(std::size_t bytes, RowSums row) {
        b_ = static_cast<std::uint32_t>(
            (b_ + bytes % kAdlerBase * std::uint64_t{a_} + row.weighted) % kAdlerBase);
        a_ = static_cast<std::uint32_t>((a_ + row.sum) % kAdlerBase);
    }
    std::uint32_t value() const { return b_ << 16 | a_; }

  private:
    std::uint32_t a_ = 1;
    std::uint32_t b_ = 0;
};

// Bits into bytes, each code's first bit lowest. A flush stores eight bytes
// and keeps at most 7 bits back, so up to 56 may be put before the next one
// (never 64 in all: the shift stays below 64); the caller makes room for the
// eight. Kept in a local while a block is written, so that the compiler may
// hold it in registers.
struct BitWriter {
    std::uint8_t* at;
    std::uint64_t bits = 0;
    int count = 0;

    void put(std::uint64_t value, int n) {
        bits |= value << count;
        count += n;
    }
    void flush() {
        std::memcpy(at, &bits, sizeof bits);
        at += count >> 3;
        bits >>= count & ~7;
        count &= 7;
    }
};

// Tokens: a pixel's three literal bytes, the filter byte, or a back-reference
// (its length less 3 in the low 8 bits, its distance less 1 in the 15 above
// them, the distance's symbol in the 5 above those).
constexpr std::uint32_t kPixelToken = 0u << 30;
constexpr std::uint32_t kFilterToken = 1u << 30;
constexpr std::uint32_t kMatchToken = 2u << 30;

class Deflater {
  public:
    Deflater(std::vector<std::uint8_t>& out, std::size_t row_bytes)
        : out_(out), pos_(out.size()), row_bytes_(row_bytes) {
        // CMF: deflate with a 32 KB window; FLG: the fastest level, and the
        // check bits that make CMF * 256 + FLG a multiple of 31.
        out_.resize(pos_ + 2);
        out_[pos_++] = 0x78;
        out_[pos_++] = 0x01;
    }

    void pixel(std::uint32_t p) {
        ++lit_freq_[(p >> 16) & 0xff];
        ++lit_freq_[(p >> 8) & 0xff];
        ++lit_freq_[p & 0xff];
        push(kPixelToken | (p & kRgb));
    }

    void filter_byte() {
        ++lit_freq_[0];
        push(kFilterToken);
    }

    // `bytes` (3 at least) that repeat those `distance` bytes back.
    void repeat(std::size_t bytes, std::size_t distance) {
        const std::size_t symbol = distance_symbol(distance);
        const auto far = static_cast<std::uint32_t>(symbol << 23 | (distance - 1) << 8);
        while (bytes > 0) {
            std::size_t length = std::min(bytes, kMaxMatch);
            // A reference is 3 bytes at least: leave no 1 or 2 over.
            if (bytes - length == 1 || bytes - length == 2) length -= 3;
            ++lit_freq_[257 + kLengthIndex[length]];
            ++dist_freq_[symbol];
            push(kMatchToken | far | static_cast<std::uint32_t>(length - 3));
            bytes -= length;
        }
    }

    // Bytes equal to those one row back, gathered while a run lasts (across
    // rows: the filter bytes are equal too).
    void add_row_run(std::size_t bytes) { row_run_ += bytes; }
    void end_row_run() {
        if (row_run_ == 1) {
            filter_byte();  // a run of one byte is a row's filter byte alone
        } else if (row_run_ != 0) {
            repeat(row_run_, row_bytes_);
        }
        row_run_ = 0;
    }

    void finish(std::uint32_t adler) {
        end_row_run();
        write_block(true);
        if (bit_count_ % 8 != 0) ++pos_;  // the last byte's bits, padded with zeros
        out_.resize(pos_ + 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            out_[pos_++] = static_cast<std::uint8_t>(adler >> shift);
    }

  private:
    void push(std::uint32_t token) {
        tokens_[token_count_++] = token;
        if (token_count_ == kBlockTokens) write_block(false);
    }

    void write_block(bool last);

    std::vector<std::uint8_t>& out_;
    std::size_t pos_;
    std::uint64_t bits_ = 0;
    int bit_count_ = 0;
    std::size_t row_bytes_;
    std::size_t row_run_ = 0;
    std::array<std::uint32_t, kLiterals> lit_freq_{};
    std::array<std::uint32_t, kDistances> dist_freq_{};
    std::array<std::uint32_t, kBlockTokens> tokens_;
    std::size_t token_count_ = 0;
};

void Deflater::write_block(bool last) {
    lit_freq_[kEndOfBlock] = 1;
    std::array<std::uint8_t, kLiterals + kDistances> lengths{};
    std::uint8_t* lit_len = lengths.data();
    std::uint8_t* dist_len = lengths.data() + kLiterals;
    huffman_lengths(lit_freq_.data(), kLiterals, kMaxCodeBits, lit_len);
    huffman_lengths(dist_freq_.data(), kDistances, kMaxCodeBits, dist_len);
    int lit_count = kLiterals;
    while (lit_count > 257 && lit_len[lit_count - 1] == 0)
        --lit_count;
    int dist_count = kDistances;
    while (dist_count > 1 && dist_len[dist_count - 1] == 0)
        --dist_count;

    // The code lengths, run-length coded: 16 repeats the previous length 3..6
    // times, 17 and 18 give 3..10 and 11..138 zeros.
    std::array<std::uint8_t, kLiterals + kDistances> all{};
    std::copy(lit_len, lit_len + lit_count, all.begin());
    std::copy(dist_len, dist_len + dist_count, all.begin() + lit_count);
    const int all_count = lit_count + dist_count;
    struct Rle {
        std::uint8_t symbol, extra;
    };
    std::array<Rle, kLiterals + kDistances> rle{};
    std::size_t rle_count = 0;
    std::array<std::uint32_t, kCodeLengthSymbols> cl_freq{};
    for (int i = 0; i < all_count;) {
        const std::uint8_t len = all[static_cast<std::size_t>(i)];
        int run = 1;
        while (i + run < all_count && all[static_cast<std::size_t>(i + run)] == len)
            ++run;
        i += run;
        if (len == 0) {
            while (run >= 11) {
                const int n = std::min(run, 138);
                rle[rle_count++] = {18, static_cast<std::uint8_t>(n - 11)};
                run -= n;
            }
            if (run >= 3) {
                rle[rle_count++] = {17, static_cast<std::uint8_t>(run - 3)};
                run = 0;
            }
        } else {
            rle[rle_count++] = {len, 0};
            --run;
            while (run >= 3) {
                const int n = std::min(run, 6);
                rle[rle_count++] = {16, static_cast<std::uint8_t>(n - 3)};
                run -= n;
            }
        }
        for (; run > 0; --run)
            rle[rle_count++] = {len, 0};
    }
    for (std::size_t i = 0; i < rle_count; ++i)
        ++cl_freq[rle[i].symbol];
    std::array<std::uint8_t, kCodeLengthSymbols> cl_len{};
    huffman_lengths(cl_freq.data(), kCodeLengthSymbols, kMaxCodeLengthBits, cl_len.data());
    std::array<std::uint16_t, kCodeLengthSymbols> cl_code{};
    canonical_codes(cl_len.data(), kCodeLengthSymbols, cl_code.data());
    int cl_count = kCodeLengthSymbols;
    while (cl_count > 4 && cl_len[kCodeLengthOrder[static_cast<std::size_t>(cl_count) - 1]] == 0)
        --cl_count;

    std::array<std::uint16_t, kLiterals> lit_code{};
    std::array<std::uint16_t, kDistances> dist_code{};
    canonical_codes(lit_len, kLiterals, lit_code.data());
    canonical_codes(dist_len, kDistances, dist_code.data());

    // Room for the block: its header, and every symbol at its code's length.
    std::size_t bits = 17 + 3 * kCodeLengthSymbols + rle_count * (kMaxCodeLengthBits + 7);
    for (int s = 0; s < kLiterals; ++s) {
        const int extra = s > 256 ? kLengthExtra[static_cast<std::size_t>(s) - 257] : 0;
        bits += lit_freq_[static_cast<std::size_t>(s)] * std::size_t(lit_len[s] + extra);
    }
    for (int d = 0; d < kDistances; ++d)
        bits += dist_freq_[static_cast<std::size_t>(d)] *
                std::size_t(dist_len[d] + kDistanceExtra[static_cast<std::size_t>(d)]);
    out_.resize(pos_ + bits / 8 + 2 * sizeof bits_);
    BitWriter w{out_.data() + pos_, bits_, bit_count_};

    w.put(last ? 1 : 0, 1);
    w.put(2, 2);  // dynamic Huffman codes
    w.put(static_cast<std::uint64_t>(lit_count - 257), 5);
    w.put(static_cast<std::uint64_t>(dist_count - 1), 5);
    w.put(static_cast<std::uint64_t>(cl_count - 4), 4);
    w.flush();
    for (int i = 0; i < cl_count; ++i) {
        w.put(cl_len[kCodeLengthOrder[static_cast<std::size_t>(i)]], 3);
        w.flush();
    }
    for (std::size_t i = 0; i < rle_count; ++i) {
        const Rle r = rle[i];
        w.put(cl_code[r.symbol], cl_len[r.symbol]);
        if (r.symbol == 16) w.put(r.extra, 2);
        if (r.symbol == 17) w.put(r.extra, 3);
        if (r.symbol == 18) w.put(r.extra, 7);
        w.flush();
    }

    // Each length as one bit string: its symbol's code, then the extra bits.
    struct Code {
        std::uint32_t bits, size;
    };
    std::array<Code, kMaxMatch + 1> length_code{};
    for (std::size_t length = 3; length <= kMaxMatch; ++length) {
        const std::size_t i = kLengthIndex[length];
        const std::size_t symbol = 257 + i;
        length_code[length] = {lit_code[symbol] | static_cast<std::uint32_t>(
                                                      (length - kLengthBase[i]) << lit_len[symbol]),
                               static_cast<std::uint32_t>(lit_len[symbol] + kLengthExtra[i])};
    }
    std::array<Code, 256> byte_code{};
    for (std::size_t b = 0; b < 256; ++b)
        byte_code[b] = {lit_code[b], lit_len[b]};
    // Read once: the stores into the output may alias anything.
    const std::uint32_t* const tokens = tokens_.data();
    const std::size_t token_count = token_count_;
    for (std::size_t i = 0; i < token_count; ++i) {
        const std::uint32_t t = tokens[i];
        switch (t >> 30) {
            case kPixelToken >> 30: {
                const Code r = byte_code[(t >> 16) & 0xff], g = byte_code[(t >> 8) & 0xff],
                           b = byte_code[t & 0xff];
                w.put(r.bits | g.bits << r.size | std::uint64_t{b.bits} << (r.size + g.size),
                      static_cast<int>(r.size + g.size + b.size));
                break;
            }
            case kFilterToken >> 30:
                w.put(lit_code[0], lit_len[0]);
                break;
            default: {
                const Code length = length_code[(t & 0xff) + 3];
                const std::uint32_t distance = ((t >> 8) & 0x7fff) + 1;
                const std::size_t d = (t >> 23) & 0x1f;
                w.put(length.bits |
                          std::uint64_t{dist_code[d] | (distance - kDistanceBase[d]) << dist_len[d]}
                              << length.size,
                      static_cast<int>(length.size) + dist_len[d] + kDistanceExtra[d]);
            }
        }
        w.flush();
    }
    w.put(lit_code[kEndOfBlock], lit_len[kEndOfBlock]);
    w.flush();

    pos_ = static_cast<std::size_t>(w.at - out_.data());
    bits_ = w.bits;
    bit_count_ = w.count;

    token_count_ = 0;
    lit_freq_.fill(0);
    dist_freq_.fill(0);
}

// How many of the first `n` pixels of `a` have the colours of those of `b`.
std::size_t same_run(const std::uint32_t* a, const std::uint32_t* b, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(kRgb);
    for (; i + 4 <= n; i += 4) {
        const __m128i diff =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        const auto same = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(diff, rgb), _mm_setzero_si128())));
        if (same != 0xffff) return i + static_cast<std::size_t>(std::countr_one(same)) / 4;
    }
#endif
    while (i < n && same_colour(a[i], b[i]))
        ++i;
    return i;
}

// How many bits are set from bit i on, up to the first clear one; word(k) is
// the k-th 64 of them.
template <typename Word>
std::size_t ones_from(Word word, std::size_t i) {
    std::size_t n = 0;
    for (;;) {
        const auto ones = static_cast<std::size_t>(std::countr_one(word(i / 64) >> (i % 64)));
        n += ones;
        if (ones < 64 - i % 64) return n;
        i += ones;
    }
}

bool bit(const std::uint64_t* bits, std::size_t i) {
    return (bits[i / 64] >> (i % 64) & 1) != 0;
}

// Per pixel x of a row, whether pixel x+1 has its colour. A word of 64 marks
// is worked out when first asked for: where the pixels are as the row above,
// the marks are not looked at, and on screen pages that is most of a row.
class LeftMarks {
  public:
    LeftMarks(const PixelKernels& kernels, std::size_t width)
        : kernels_(kernels), n_(width - 1), bits_(width / 64 + 1), worked_out_(width / 64 + 1) {}

    void start_row(const std::uint32_t* row) {
        row_ = row;
        ++row_number_;
    }
    bool bit(std::size_t i) { return (word(i / 64) >> (i % 64) & 1) != 0; }
    std::size_t ones_from(std::size_t i) {
        return kestrel::ones_from([this](std::size_t k) { return word(k); }, i);
    }

  private:
    std::uint64_t word(std::size_t k) {
        if (worked_out_[k] != row_number_) {
            bits_[k] = same_word(kernels_, row_ + 1, row_, n_, 64 * k);
            worked_out_[k] = row_number_;
        }
        return bits_[k];
    }

    const PixelKernels& kernels_;
    std::size_t n_;
    const std::uint32_t* row_ = nullptr;
    std::size_t row_number_ = 0;
    std::vector<std::uint64_t> bits_;
    std::vector<std::size_t> worked_out_;  // the row number each word was worked out for
};

// Where a pair of pixels was last seen, by a hash of their colours: text
// repeats its glyphs, pixel for pixel, along a line. A place is kept as its
// row (the low 16 bits) and column, for rows that fit in deflate's reach.
class RecentPairs {
  public:
    static std::size_t slot(const std::uint32_t* p) {
        const std::uint32_t h = (p[0] & kRgb) * 0x9e3779b1u ^ (p[1] & kRgb) * 0x85ebca77u;
        return h >> (32 - kBits);
    }
    static std::uint32_t place(std::size_t y, std::size_t x) {
        return static_cast<std::uint32_t>((y & 0xffff) << 16 | x);
    }
    std::uint32_t& at(std::size_t slot) { return table_[slot]; }

  private:
    static constexpr int kBits = 12;
    std::array<std::uint32_t, std::size_t{1} << kBits> table_{};
};

}  // namespace

bool deflate_rgb_rows(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                      std::vector<std::uint8_t>& out, PixelPasses passes) {
    if (width < 1 || height < 1 || stride < static_cast<std::size_t>(width)) return false;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t row_bytes = 1 + 3 * w;
    // One row back in reach: a pixel may take the colour of the one above.
    const bool in_reach = row_bytes <= kWindow;
    const PixelKernels kernels = pixel_kernels(passes);
    // Room for the whole stream at once: grown block by block, the vector
    // would copy what is written and fault fresh memory in each time. Screen
    // pages pack to well under an eighth of their rows; noise grows it further.
    const std::size_t room = out.size() + row_bytes * static_cast<std::size_t>(height) / 8 + 64;
    if (out.capacity() < room) out.reserve(std::max(room, 2 * out.capacity()));
    Deflater deflater(out, row_bytes);
    RecentPairs recent;
    Adler32 adler;
    RowSums sums;
    // Per pixel of a row: as the one above; and (bit x) pixel x+1 as pixel x.
    std::vector<std::uint64_t> as_above(w / 64 + 1);
    LeftMarks as_left(kernels, w);
    const std::uint32_t* up = nullptr;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint32_t* row = pixels + y * stride;
        // Rows as the one above, byte for byte, are common and quickly found.
        const bool same_row = up != nullptr && (std::memcmp(row, up, w * sizeof *row) == 0 ||
                                                mark_same(kernels, row, up, w, as_above.data()));
        const bool use_up = up != nullptr && in_reach;
        if (!same_row) sums = row_sums(kernels, row, w);
        adler.add(row_bytes, sums);
        if (same_row && use_up) {
            deflater.add_row_run(row_bytes);
            up = row;
            continue;
        }
        if (use_up) {
            // A run of bytes as those one row back goes on through the filter
            // byte, and ends at the first pixel not as the one above.
            deflater.add_row_run(1);
            if (!bit(as_above.data(), 0)) deflater.end_row_run();
        } else {
            deflater.filter_byte();
        }
        as_left.start_row(row);
        for (std::size_t x = 0; x < w;) {
            if (use_up && bit(as_above.data(), x)) {
                const std::size_t n =
                    ones_from([&as_above](std::size_t k) { return as_above[k]; }, x);
                deflater.add_row_run(3 * n);
                x += n;
                if (x < w) deflater.end_row_run();
                continue;
            }
            if (x > 0 && as_left.bit(x - 1)) {
                const std::size_t n = as_left.ones_from(x - 1);
                deflater.repeat(3 * n, 3);
                x += n;
                continue;
            }
            if (in_reach && x + 1 < w) {
                std::uint32_t& seen = recent.at(RecentPairs::slot(row + x));
                // Rows back: never more than y, as every place was stored
                // by this call (or is row 0, column 0, where the table starts).
                const std::size_t back = (y - (seen >> 16)) & 0xffff;
                const std::size_t from_x = seen & 0xffff;
                seen = RecentPairs::place(y, x);
                // Before this pixel and in reach, in one comparison: a place
                // at or after it makes the distance 0 or wrap round to a huge one.
                const std::size_t distance = back * row_bytes + 3 * x - 3 * from_x;
                if (distance - 1 < kWindow) {
                    // Two pixels tell a repeat from another pair under the same hash.
                    const std::uint32_t* source = row - back * stride + from_x;
                    if (same_colour(row[x], source[0]) && same_colour(row[x + 1], source[1])) {
                        const std::size_t n =
                            2 + same_run(row + x + 2, source + 2, w - std::max(x, from_x) - 2);
                        deflater.repeat(3 * n, distance);
                        x += n;
                        continue;
                    }
                }
            }
            deflater.pixel(row[x]);
            ++x;
        }
        up = row;
    }
    deflater.finish(adler.value());
    return true;
}

}  // namespace kestrel
