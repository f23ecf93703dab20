# Kolvex: the two commands people need, and a few more.
#   make run    install what is missing, build, start the program in its window
#   make test   install what is missing, build, run the whole test suite
#   make build  only build (the program ends up at build/kolvex)

PRESET ?= default
BUILD_DIR := $(if $(filter asan plain,$(PRESET)),build-$(PRESET),build)

# Debian packages: to build, to run the tests (a real window under Xvfb).
# The image libraries (libpng, libjpeg-turbo, giflib, libwebp) are under
# licences that keep the program MIT: libpng's, IJG/BSD, MIT, BSD.
BUILD_PACKAGES := g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libjpeg62-turbo-dev \
  libgif-dev libwebp-dev xfonts-terminus pcf2bdf
TEST_PACKAGES := libgtest-dev xvfb xdotool x11-utils imagemagick clang-format python3 \
  dpkg-dev file desktop-file-utils shared-mime-info appstream

.PHONY: all run test build configure deps test-deps format check-format clean bench fuzz soak soak-twins package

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

# Benchmarks (Google Benchmark; OpenCV's flood fill as an anchor when present).
# Three repetitions of each, interleaved at random with the others so that a
# figure and its anchor see the same machine, the medians in the table of
# ratios at the end;
# BENCH_ARGS adds Google Benchmark options (e.g. --benchmark_filter=Fill).
BENCH_ARGS ?=
bench:
	$(call install_missing,$(BUILD_PACKAGES) libbenchmark-dev libopencv-imgproc-dev)
	cmake --preset bench
	cmake --build --preset bench
	./build-bench/bench/kolvex_bench --benchmark_repetitions=3 \
	  --benchmark_enable_random_interleaving=true \
	  --benchmark_report_aggregates_only=true $(BENCH_ARGS)

# Fuzzing (clang's libFuzzer) for FUZZ_SECONDS per target, the long soak,
# and the soak's sessions on the fast and the plain build.
FUZZ_SECONDS ?= 60
fuzz:
	$(call install_missing,$(BUILD_PACKAGES) clang libclang-rt-14-dev)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash devtools/fuzz.sh

soak: build
	bash devtools/soak.sh --long

# Fast against plain: SOAK_SESSIONS random sessions replayed by the default
# build and by the one with the plain twins of the fast routines switched in
# (build-plain/); the same screens, state records and files, status 0.
SOAK_SESSIONS ?= 1000
soak-twins: test-deps
	bash devtools/soak_twins.sh $(SOAK_SESSIONS)

# A .deb of the program, built with CPack in build-package (Release, under
# /usr); dpkg-shlibdeps (dpkg-dev) and file work out its dependencies.
package:
	$(call install_missing,$(BUILD_PACKAGES) dpkg-dev file)
	cmake --preset package
	cmake --build --preset package
	cd build-package && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

check-format:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-plain build-bench build-package build-web build-fuzz build-fuzz-draw

# --- The web page (build-web/dist/: what is served, and only that) ---
#   make web        build it with Debian's emscripten (installed when missing)
#   make serve-web  build it and serve build-web/dist on http://127.0.0.1:$(WEB_PORT)/
#                   (web/serve_dist.mjs: each file compressed as the browser accepts)
#   make test-web   build it and run the browser tests (Debian's chromium, playwright-core);
#                   they compare with the desktop build's kolvex, built first
#   make measure-web  the idle page's CPU and wake-ups, and a stroke's latency and CPU,
#                   against a blank page
#   make lighthouse   Lighthouse's mobile scores of the page (Lighthouse from npm into
#                     build-lighthouse/; not part of the tests)
WEB_PORT ?= 8080
WEB_PACKAGES := emscripten g++ cmake ninja-build xfonts-terminus pcf2bdf librsvg2-bin brotli gzip
WEB_TEST_PACKAGES := chromium python3
# Debian's emscripten optimiser needs Debian's node modules (acorn).
WEB_ENV := NODE_PATH=/usr/share/nodejs

LIGHTHOUSE_VERSION := 12.8.2
.PHONY: web serve-web test-web web-npm measure-web lighthouse

# The page's npm packages (the zip writer it serves, the test's browser driver).
web-npm:
	@command -v node >/dev/null && command -v npm >/dev/null || { \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q nodejs npm; }
	cd web && npm ci --no-audit --no-fund

web: web-npm
	$(call install_missing,$(WEB_PACKAGES))
	$(WEB_ENV) emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKOLVEX_DESKTOP=OFF -DKOLVEX_TESTS=OFF
	$(WEB_ENV) cmake --build build-web

serve-web: web
	node web/serve_dist.mjs build-web/dist $(WEB_PORT)

test-web: web deps
	$(call install_missing,$(WEB_TEST_PACKAGES))
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target kolvex
	cd web && KOLVEX_WEB_DIR=$(CURDIR)/build-web/dist KOLVEX_DESKTOP_BIN=$(CURDIR)/$(BUILD_DIR)/kolvex \
	  node --test --test-concurrency=1 *.test.mjs

measure-web: web
	$(call install_missing,$(WEB_TEST_PACKAGES))
	cd web && node measure_idle.mjs $(CURDIR)/build-web/dist
	cd web && node measure_strokes.mjs $(CURDIR)/build-web/dist

lighthouse: web
	$(call install_missing,chromium)
	mkdir -p build-lighthouse
	[ -x build-lighthouse/node_modules/.bin/lighthouse ] || { \
	  cd build-lighthouse && echo '{"private": true}' > package.json && \
	  npm install --no-audit --no-fund --no-save lighthouse@$(LIGHTHOUSE_VERSION); }
	node web/lighthouse.mjs build-web/dist build-lighthouse/node_modules/.bin/lighthouse build-lighthouse
