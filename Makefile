# Quorvane desktop. `make run` and `make test` are all a fresh Debian machine needs.
MODE ?= debug
BUILD_TYPE := $(if $(filter release,$(MODE)),Release,Debug)
OUT := $(CURDIR)/target/$(MODE)
JOBS ?= $(shell nproc)

# What the web build reads; the bundle is rebuilt only when one of these changed.
WEB_INPUTS := $(shell find web/src web/public web/styles web/plugins -type f ! -name '*.test.ts' ! -name '*.test.tsx' \
                ! -name '*.bench.ts' 2>/dev/null) \
              $(wildcard web/index.html web/tray.html web/vite.config.ts web/tsconfig.json web/package-lock.json)

.PHONY: all setup build web host configure app run test lint test-host test-web test-types test-units test-styles test-e2e test-devserver test-knip test-structure bench clean

all: build

setup:
	@scripts/setup.sh

web: web/dist/index.html

web/dist/index.html: $(WEB_INPUTS) | setup
	@cd web && npx vite build --logLevel warn
	@touch $@

# Warnings fail the host's build when this is ON (`make test` sets it; other targets keep what
# the build directory was configured with, OFF at first).
WARNINGS_AS_ERRORS ?=

# Configured once; afterwards ninja itself re-runs CMake when a CMakeLists.txt changes, and this
# only when the warnings setting asked for differs from the configured one.
configure: web
	@[ -f $(OUT)/cmake/build.ninja ] || \
	  cmake -S shell -B $(OUT)/cmake -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQV_OUTPUT_DIR=$(OUT) >/dev/null
	@[ -z "$(WARNINGS_AS_ERRORS)" ] || grep -qx 'QV_WARNINGS_AS_ERRORS:BOOL=$(WARNINGS_AS_ERRORS)' $(OUT)/cmake/CMakeCache.txt || \
	  cmake $(OUT)/cmake -DQV_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) >/dev/null

# Everything: the program, its test programs and their helpers.
host: configure
	@cmake --build $(OUT)/cmake -j $(JOBS)

# Only the program and what it embeds.
app: configure
	@cmake --build $(OUT)/cmake -j $(JOBS) --target quorvane

build: host

run: app
	@QUORVANE_APP=$(OUT)/quorvane scripts/run-demo.sh

# Every layer, the independent ones side by side, with each step's wall time at the end
# (scripts/test.sh); the host is built with warnings as errors.
test:
	@MAKE="$(MAKE)" MODE=$(MODE) scripts/test.sh

# ESLint over both packages, side by side; any finding, a warning too, fails. Each more thread builds
# the type information again: a second one costs about half as much processor time again, so the
# interface's lint takes two threads only where six cores or more leave that time spare, and one
# elsewhere. The cache spares a second run here the files that did not change (a file whose imports'
# types changed keeps its old verdict there until it changes itself); CI starts without one.
ESLINT := npx eslint --max-warnings 0 --cache --cache-strategy content --cache-location node_modules/.cache/eslint/
ESLINT_THREADS := $(if $(filter-out 1 2 3 4 5,$(JOBS)),2,off)
lint: | setup
	@(cd web && $(ESLINT) --concurrency $(ESLINT_THREADS) .) & web=$$!; (cd devserver && $(ESLINT) .); devserver=$$?; wait $$web && exit $$devserver

# Dead code and dependencies (knip) in both packages: the whole project with its tests, then what
# the product alone runs, so code that only its tests reach is found too.
test-knip: | setup
	@cd web && npx knip --no-progress && npx knip --no-progress --production
	@cd devserver && npx knip --no-progress && npx knip --no-progress --production

# No import circles between files (madge; a type-only import counts): each package's layers
# import only downward, as ARCHITECTURE.md draws them.
test-structure: | setup
	@cd web && npx madge --circular --extensions ts,tsx --ts-config tsconfig.json src
	@cd devserver && npx madge --circular --extensions ts --ts-config tsconfig.json src

test-host:
	@cd $(OUT)/cmake && ctest -j $(JOBS) --output-on-failure -LE benchmark

test-web: test-types test-units

test-types: | setup
	@cd web && npx tsc --noEmit -p .

test-units: | setup
	@cd web && npx vitest run

# Each class a view writes is styled by a stylesheet loaded on every path that draws the view.
test-styles: | setup
	@cd web && node scripts/checkStyles.mjs

test-devserver:
	@if [ -f devserver/package.json ]; then cd devserver && npm test --silent; fi

test-e2e:
	@if [ -f web/e2e/playwright.config.ts ]; then cd web && npx playwright test -c e2e/playwright.config.ts; fi

# Performance figures beside their targets (not part of test): the host against Debian's chromium.
# They are of the optimised build, the one a person installs (BENCH_MODE=debug measures the other).
# The figures at scale are taken three times, alternating the two, and each is printed as its
# median and spread; one whose spread is wider than its distance from the target says so.
BENCH_MODE ?= release
bench:
	@$(MAKE) --no-print-directory build MODE=$(BENCH_MODE)
	@cd web && npx vite build -c bench/vite.config.ts
	@xvfb-run -a -s "-screen 0 1400x1000x24" node scripts/bench/bench.mjs $(CURDIR)/target/$(BENCH_MODE)/quorvane

clean:
	rm -rf target web/dist
