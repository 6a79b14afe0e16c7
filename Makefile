# Quillmere: desktop client (shell/ + ui/) and the stand-in service (devservice/).
JOBS ?= $(shell nproc)
# The trees of CMakePresets.json: preset "default" builds in build/, preset "sanitize" in build-sanitize/.
BUILD := build
SANITIZE_BUILD := build-sanitize
# The length of `make fuzz-config`.
FUZZ_SECONDS ?= 600

.PHONY: all deps ui build build-sanitize lint lint-cpp lint-ui tidy-stamps test test-cpp test-sanitize test-ui test-e2e \
	test-package test-incremental package fuzz-config run bench clean

all: build

deps:
	scripts/install-deps.sh

# The interface layer is built first: the shell compiles its output into the executable. Vite runs only when a
# source of the interface, its lock file or its configuration is newer than the last output (the start page, which
# every build writes anew after emptying the folder, serves as the stamp); an unchanged tree goes straight to
# CMake, whose embedding step leaves the client alone when the files are the same.
UI_STAMP := build/ui-dist/index.html
UI_SOURCES := $(shell find ui -path ui/node_modules -prune -o -path ui/e2e -prune -o -path ui/test-results -prune \
	-o -type f ! -name '*.test.ts' -print)

ui: $(UI_STAMP)

$(UI_STAMP): $(UI_SOURCES) | deps
	cd ui && npm run build

build: ui
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The suites of `make test`. Each runs whatever the others did, and the run ends with one line per suite; the build
# comes first, and a failed build ends the run at once.
TEST_SUITES := lint-ui lint-cpp test-cpp test-sanitize test-ui test-e2e test-package test-incremental

test: build
	MAKE='$(MAKE)' scripts/run-test-suites.sh $(TEST_SUITES)

# The shell's core library and the stand-in service built again with AddressSanitizer and
# UndefinedBehaviorSanitizer (Clang), with the fuzz targets; no Qt parts.
build-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

# ESLint and Prettier for the interface layer; one clang-format style for every C++ source in the tree, and
# clang-tidy (.clang-tidy) over the sources below TIDY_PATHS.
lint: deps
	$(MAKE) lint-ui lint-cpp

lint-ui:
	cd ui && npm run lint

# The whole shell and the stand-in service. clang-tidy reads the compile commands of the build tree, which
# configuring writes (no build needed). Each source that passed leaves a stamp in $(TIDY_STAMP_DIR); it is checked
# again when it, a header of the checked folders or .clang-tidy changes, so an unchanged tree is not checked twice.
TIDY_PATHS ?= shell devservice
TIDY_SOURCES = $(shell git ls-files $(addsuffix /*.cpp,$(TIDY_PATHS)))
TIDY_HEADERS = $(shell git ls-files $(addsuffix /*.h,$(TIDY_PATHS)))
TIDY_STAMP_DIR := $(BUILD)/clang-tidy
TIDY_STAMPS = $(TIDY_SOURCES:%=$(TIDY_STAMP_DIR)/%.ok)

lint-cpp:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
	cmake --preset default > /dev/null
	$(MAKE) --no-print-directory -j $(JOBS) tidy-stamps TIDY_PATHS='$(TIDY_PATHS)'

tidy-stamps: $(TIDY_STAMPS)

$(TIDY_STAMP_DIR)/%.ok: % $(TIDY_HEADERS) .clang-tidy
	@echo "clang-tidy $<"
	@out=$$(clang-tidy -p $(BUILD) --quiet $< 2>&1) || { printf '%s\n' "$$out" | grep -v 'warnings\? generated\.$$'; exit 1; }
	@mkdir -p $(@D) && touch $@

test-cpp:
	ctest --test-dir $(BUILD) --output-on-failure

# Under the sanitizers: the core's unit tests, the service's HTTP tests and a 60-second fuzz run of the
# configuration loader.
test-sanitize: build-sanitize
	ctest --preset sanitize

# A longer fuzz run of the configuration loader (FUZZ_SECONDS, default 600); inputs it finds are kept for the next.
fuzz-config: build-sanitize
	shell/libs/core/fuzz/run.sh $(SANITIZE_BUILD)/bin/quillmere-config-fuzz $(FUZZ_SECONDS) \
	  $(SANITIZE_BUILD)/shell/libs/core/fuzz/run

test-ui:
	cd ui && npm run typecheck && npm test

test-e2e:
	cd ui && npm run e2e

# Debian packages of the client and of the stand-in service, in $(BUILD)/packages.
package: build
	cd $(BUILD) && cpack

# Builds the packages twice, compares them, runs lintian and installs them into a scratch root.
test-package:
	BUILD=$(BUILD) scripts/test-package.sh

# A second build of an unchanged tree runs neither Vite nor the client's link.
test-incremental:
	BUILD=$(BUILD) scripts/test-incremental.sh

run: build
	scripts/run-demo.sh

bench: build
	scripts/run-benchmarks.sh

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
