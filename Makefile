# Thin wrapper over the CMake presets: `make demo` and `make test` are the two
# commands a fresh machine needs (after the packages in the README).
JOBS ?= $(shell nproc)

.PHONY: demo test build sanitize clean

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

clean:
	rm -rf build
