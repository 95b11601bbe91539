# Quorvane desktop. `make run` and `make test` are all a fresh Debian machine needs.
MODE ?= debug
BUILD_TYPE := $(if $(filter release,$(MODE)),Release,Debug)
OUT := $(CURDIR)/target/$(MODE)
JOBS ?= $(shell nproc)

.PHONY: all setup build web host run test test-host test-web test-e2e test-devserver bench clean

all: build

setup:
	@scripts/setup.sh

web: setup
	@cd web && npx vite build --logLevel warn

host: web
	@cmake -S shell -B $(OUT)/cmake -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQV_OUTPUT_DIR=$(OUT) >/dev/null
	@cmake --build $(OUT)/cmake -j $(JOBS)

build: host

run: build
	@scripts/run-demo.sh

test: build test-host test-web test-devserver test-e2e

test-host:
	@cd $(OUT)/cmake && ctest -j $(JOBS) --output-on-failure -LE benchmark

test-web:
	@cd web && npx tsc --noEmit -p . && npx vitest run

test-devserver:
	@if [ -f devserver/package.json ]; then cd devserver && npm test --silent; fi

test-e2e:
	@if [ -f web/e2e/playwright.config.ts ]; then cd web && npx playwright test -c e2e/playwright.config.ts; fi

# Performance figures beside their targets (not part of test): the host against Debian's chromium.
bench: build
	@cd web && npx vite build -c bench/vite.config.ts
	@xvfb-run -a -s "-screen 0 1400x1000x24" node scripts/bench/bench.mjs $(OUT)/quorvane

clean:
	rm -rf target web/dist
