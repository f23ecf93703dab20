# Kolvex: the two commands people need, and a few more.
#   make run    install what is missing, build, start the program in its window
#   make test   install what is missing, build, run the whole test suite
#   make build  only build (the program ends up at build/kolvex)

PRESET ?= default
BUILD_DIR := $(if $(filter asan,$(PRESET)),build-asan,build)

# Debian packages: to build, to run the tests (a real window under Xvfb).
BUILD_PACKAGES := g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev xfonts-terminus pcf2bdf
TEST_PACKAGES := libgtest-dev xvfb xdotool imagemagick clang-format

.PHONY: all run test build configure deps test-deps format check-format clean

all: build

# Installs only what is not there yet (apt-get through sudo when not root).
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q $$missing; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

configure:
	cmake --preset $(PRESET)

build: deps configure
	cmake --build --preset $(PRESET)

run: build
	./$(BUILD_DIR)/kolvex

test: test-deps configure
	cmake --build --preset $(PRESET)
	ctest --preset $(PRESET)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

check-format:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-bench
