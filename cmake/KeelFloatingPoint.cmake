# One floating-point result on every CPU. A tween, a scroll's inertia or a joystick's angle must
# come out bit for bit the same on the player's phone (aarch64) as in the team's tests (x86-64).
# GCC fuses a multiply and an add into one fused multiply-add wherever the target has the
# instruction (-ffp-contract=fast, the default for GNU C++), and Clang does so inside one
# expression (-ffp-contract=on): aarch64 always has it, the x86-64 baseline does not, so the same
# source rounds once on one CPU and twice on the other. Contraction is off for every target of the
# project, C and C++ alike; an explicit std::fma stays available where a fused result is meant.
add_compile_options(-ffp-contract=off)
