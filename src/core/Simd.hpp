#pragma once

// Whether the AVX2 kernels may run: the CPU has AVX2 and DRAMWELL_PORTABLE_SEARCH is not set
// (tests set it so the portable kernels run too). Decided once per process.
namespace Simd {
bool avx2();
}
