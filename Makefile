# Thin wrappers over CMake. `make run` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
XVFB = xvfb-run -a -s "-screen 0 1600x1200x24"

.PHONY: all deps configure build run test package clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/veltrane

# One X server for the whole run, so the engine tests have a display even on
# a machine without one.
test: build
	$(XVFB) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# A Debian package of the browser in build/, installable with apt.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
