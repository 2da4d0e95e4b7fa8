# Thin wrappers over CMake. `make run` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# CI builds with warnings as errors.
ifeq ($(CI),true)
CMAKE_FLAGS += -DVELTRANE_WERROR=ON
endif
# -noreset: an X server resets when its last client leaves and refuses
# connections meanwhile, which fails whichever test starts at that moment.
XVFB = xvfb-run -a -s "-screen 0 1600x1200x24 -noreset"

.PHONY: all deps configure build run test test-asan soak package clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/veltrane

# The run has a display even on a machine without one; each test program
# then runs on an X server of its own (tests/support/own-display). Only a test that drives the real engine (label
# engine) is run once more when it fails: the engine's timing on a loaded
# machine must not decide a run, while a fault fails both times. Every other
# test passes the first time.
test: build
	$(XVFB) sh -c 'ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE engine; \
		unit=$$?; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L engine --repeat until-pass:2 \
		&& exit $$unit'

# The unit tests and the download tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a folder of their own; any report fails the
# run. They run without DISPLAY, on Qt's offscreen platform: the X11 one loads
# Mesa's GL driver, whose one-time allocations turn into leaks when it is
# unloaded. The engine tests (their suites are named *Engine*) are left out:
# Chromium inside Qt WebEngine is not built for ASan and reports its own
# new/delete mismatches and leaks.
ASAN_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && env -u DISPLAY $(SANITIZER_ENV) VELTRANE_BINARY_DIR=$$PWD ./downloads_integration_tests --gtest_filter='-*Engine*'
	cd $(ASAN_BUILD) && env -u DISPLAY $(SANITIZER_ENV) ./platform_net_integration_tests
	env -u DISPLAY $(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j $(JOBS)

# Soak and fault tests (minutes each, not part of `make test`): 200 tabs on
# the real engine, 500 downloads against a faulty server, saves killed
# midway, a 1 GiB download killed 20 times. They print their figures.
SOAK_BUILD ?= build-soak
soak: deps
	cmake -S . -B $(SOAK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_SOAK=ON $(CMAKE_FLAGS)
	cmake --build $(SOAK_BUILD) -j $(JOBS)
	$(XVFB) ctest --test-dir $(SOAK_BUILD) -L soak --verbose

# A Debian package of the browser in build/, installable with apt.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
