# The two set-up commands of the README:
#   make run   installs the Debian packages, builds and starts Kestrel
#   make test  installs the Debian packages, builds and runs every test
#              (default build, AddressSanitizer+UBSan build, ThreadSanitizer build)
.PHONY: run test deps build build-asan build-tsan bench format

JOBS ?= $(shell nproc)

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/kestrel $(ARGS)

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

build-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

test: build build-asan build-tsan
	ctest --preset default -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

bench: build
	bash bench/run-all.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
