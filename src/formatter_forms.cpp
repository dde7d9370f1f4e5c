// The forms of the block formatter in this build, and the one this CPU runs.
#include "formatter_forms.h"

#include "block_format.h"

#if defined(BORVEN_SSSE3_FORM) || defined(BORVEN_AVX2_FORM)
// glibc's own view of the CPU; its header spells bool as _Bool, which
// clang's C++ does not take.
#if defined(__has_include) && !defined(__clang__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif
#endif
#if !defined(CPU_FEATURE_ACTIVE)
#include <cpuid.h>
#endif
#endif

namespace {

bool always() { return true; }

#if defined(BORVEN_SSSE3_FORM)
bool cpu_has_ssse3()
{
#if defined(CPU_FEATURE_ACTIVE)
  // The C library asked the CPU at start-up; asking again costs a trap to
  // the hypervisor on a virtual machine, a few per cent of a small run.
  return CPU_FEATURE_ACTIVE(SSSE3);
#else
  unsigned regs[4] = {};
  return __get_cpuid(1, &regs[0], &regs[1], &regs[2], &regs[3]) != 0 &&
         (regs[2] & bit_SSSE3) != 0;
#endif
}
#endif

#if defined(BORVEN_AVX2_FORM)
bool cpu_has_avx2()
{
#if defined(CPU_FEATURE_ACTIVE)
  // Active: the CPU has it and the system saves the registers.
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  unsigned regs[4] = {};
  if (__get_cpuid(1, &regs[0], &regs[1], &regs[2], &regs[3]) == 0 ||
      (regs[2] & bit_OSXSAVE) == 0)
    return false;
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;  // the system saves no YMM registers
  return __get_cpuid_count(7, 0, &regs[0], &regs[1], &regs[2], &regs[3]) != 0 &&
         (regs[1] & bit_AVX2) != 0;
#endif
}
#endif

// From slowest to fastest.
const formatter_form all_forms[] = {
    {"portable", format_block_portable, always},
#if defined(__SSE2__)
    {"sse2", format_block_sse2, always},
#endif
#if defined(BORVEN_SSSE3_FORM)
    {"ssse3", format_block_ssse3, cpu_has_ssse3},
#endif
#if defined(BORVEN_AVX2_FORM)
    {"avx2", format_block_avx2, cpu_has_avx2},
#endif
};

}  // namespace

formatter_list formatter_forms()
{
  return {all_forms, all_forms + sizeof all_forms / sizeof all_forms[0]};
}

const formatter_form& chosen_formatter()
{
  // Fastest first: the CPU is asked no more than the answer needs.
  const formatter_list forms = formatter_forms();
  for (const formatter_form* form = forms.end(); form != forms.begin();)
    if ((--form)->runs_here()) return *form;
  return *forms.begin();
}
