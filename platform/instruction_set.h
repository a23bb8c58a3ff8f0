// Compiling a stretch of code for a wider instruction set than the rest of the program.
#pragma once

// Every function between INSTRUCTION_SET_BEGIN("set") and INSTRUCTION_SET_END is built for that set
// (GCC's target names, comma-separated). GCC takes it from its target pragma, clang from an attribute
// on every function declared in between. Only code the processor has been asked about may call them.
#define INSTRUCTION_SET_PRAGMA(text) _Pragma(#text)
#ifdef __clang__
#define INSTRUCTION_SET_BEGIN(set) \
    INSTRUCTION_SET_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define INSTRUCTION_SET_END INSTRUCTION_SET_PRAGMA(clang attribute pop)
#else
#define INSTRUCTION_SET_BEGIN(set) INSTRUCTION_SET_PRAGMA(GCC push_options) INSTRUCTION_SET_PRAGMA(GCC target(set))
#define INSTRUCTION_SET_END INSTRUCTION_SET_PRAGMA(GCC pop_options)
#endif
