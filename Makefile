# Thin wrapper over the CMake presets: `make demo` and `make test` are the two
# commands a fresh machine needs (after the packages in the README).
JOBS ?= $(shell nproc)

.PHONY: demo test build sanitize assertions tidy format-check fuzz clean

build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# The old report goes first: otherwise the program asks whether to overwrite it.
demo: build
	rm -f examples/EXAMPLE-REPORT.TXT
	cd examples && ../build/release/src/keldorscan example.pud example-report.txt </dev/null
	@echo
	@cat examples/EXAMPLE-REPORT.TXT | tr -d '\r'

test: build
	ctest --preset release

sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

# The whole suite with the standard library's assertions (bounds of
# containers and spans checked).
assertions:
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

# clang-tidy with the checks of .clang-tidy over every source file of src/,
# tests/, tools/, fuzz/ and bench/, on the compile commands of the release
# build; any finding fails.
tidy: build
	find src tests tools fuzz bench -name '*.cpp' -print | \
	  xargs -P $(JOBS) -n 1 clang-tidy -p build/release --quiet

# Every C++ file of the tree formatted as .clang-format says: lists each
# place that is not, and fails.
format-check:
	find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print | \
	  xargs clang-format --dry-run -Werror

# A minute of fuzzing on the seed corpus, then half a minute on map files
# that cannot be read from an offset on (fuzz/README.md).
fuzz:
	fuzz/run.sh 60 4
	fuzz/run.sh 30 4 fuzz_unreadable_map_file

clean:
	rm -rf build
