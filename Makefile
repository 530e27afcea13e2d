# The two set-up commands of the README:
#   make run   installs the Debian packages, builds and starts Kestrel
#   make test  installs the Debian packages, builds and runs every test
#              (a formatting check first, then the default build,
#              AddressSanitizer+UBSan build, ThreadSanitizer build, then a
#              short run of every fuzzing harness; warnings are errors)
.PHONY: run test deb deps build build-asan build-tsan build-fuzz fuzz bench format format-check

JOBS ?= $(shell nproc)

deps:
	bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/kestrel $(ARGS)

# The Debian package of the default build: build/default/kestrel_VERSION_ARCH.deb
# (install it with: apt install ./build/default/kestrel_*.deb).
deb: build
	cd build/default && cpack -G DEB

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

build-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

build-fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

test: format-check build build-asan build-tsan build-fuzz
	ctest --preset default -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)
	bash fuzz/run.sh ci

# Fuzzing for as long as asked (FUZZ_SECONDS per harness, default 600),
# keeping in fuzz/corpus what reaches new code.
fuzz: build-fuzz
	bash fuzz/run.sh grow

bench: build
	bash bench/run-all.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any file that `make format` would change.
format-check: deps
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
