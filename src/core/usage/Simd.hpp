#pragma once

// The instruction sets the scanning kernels are written for, and which one runs: the widest
// this CPU has, or the portable code when DRAMWELL_PORTABLE_SEARCH is set (tests set it so the
// portable kernels run too). Decided once per process.
namespace Simd {

enum class Kernel { portable, avx2, avx512 }; // AVX-512 meaning its F and BW parts

Kernel best();
bool runs(Kernel k); // whether this CPU can run k
const char* name(Kernel k);

} // namespace Simd
