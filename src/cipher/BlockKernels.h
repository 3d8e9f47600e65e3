#pragma once
// The block transforms run vector code (AVX2) where the processor has it and
// portable code elsewhere; both give the same bytes and leave the same state.
// Tests switch to the portable code to check it on any machine.

// True when the processor runs the vector code.
bool VectorBlockKernelsAvailable() noexcept;

// With true, the transforms run the portable code even where the vector code
// could run; with false, whatever the processor supports best. Process-wide;
// not to be called while a transform runs.
void UsePortableBlockKernels(bool portable) noexcept;
