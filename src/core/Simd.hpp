#pragma once

// Whether the AVX2 or AVX-512 kernels may run: the CPU has them and DRAMWELL_PORTABLE_SEARCH
// is not set (tests set it so the portable kernels run too). Decided once per process.
namespace Simd {
bool avx2();
bool avx512(); // AVX-512 F and BW
} // namespace Simd
