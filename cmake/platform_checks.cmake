# What the toolchain and the target system offer, tested rather than assumed
# from the compiler's name.
include(CheckCXXSourceCompiles)

# Functions built in several copies and chosen at load time (GCC's
# target_clones) need the loader's indirect functions (ifunc): glibc has
# them, musl, Windows and macOS do not. Without them the decoder is built
# once, for the baseline instruction set.
check_cxx_source_compiles([=[
__attribute__((target_clones("arch=x86-64-v3", "default")))
int twice(int x) { return 2 * x; }
int main(int argc, char**) { return twice(argc) == 2 ? 0 : 1; }
]=] VORPACK_HAVE_TARGET_CLONES)
