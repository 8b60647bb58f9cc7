# Front door: make, make run, make test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
PKG_BUILD  ?= build-package
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
SANITIZE   ?= 0
CI         ?=

ifeq ($(SANITIZE),1)
  TEST_BUILD := $(ASAN_BUILD)
  TEST_FLAGS := -DDAWNDUSK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
else
  TEST_BUILD := $(BUILD)
  TEST_FLAGS := -DCMAKE_BUILD_TYPE=Release
endif
ifneq ($(CI),)
  TEST_FLAGS += -DDAWNDUSK_WERROR=ON
endif

.PHONY: all build run test bench fuzz soak install package clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(if $(CI),-DDAWNDUSK_WERROR=ON) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/dawndusk

test:
	cmake -S . -B $(TEST_BUILD) $(TEST_FLAGS) >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	tests/e2e/run $(TEST_BUILD)

bench:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDAWNDUSK_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	bench/run $(BUILD)

# The real program under ASan, fed random keys, mouse reports and resizes
# over the bundled and a hostile collection (SOAK_FLAGS=--short for a quick
# run).
soak:
	$(MAKE) test SANITIZE=1
	tests/soak/run $(ASAN_BUILD) $(SOAK_FLAGS)

fuzz:
	tests/fuzz/run

# The program, dawndusk-check, the collection, the man page and the
# system's configuration under PREFIX/etc (/etc for /usr), which the build
# must know: it is configured with the prefix first. DESTDIR is honoured.
install:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(if $(CI),-DDAWNDUSK_WERROR=ON) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

# The Debian package, in a build of its own: the prefix /usr (so the
# configuration is /etc/dawndusk/dawndusk.cfg), curses as shared libraries
# that the package depends on, and the distribution's hardening flags.
# tests/package/run then takes the .deb apart and checks it.
PKG_HARDENING := DEB_BUILD_MAINT_OPTIONS=hardening=+all
PKG_CXXFLAGS  := $(shell $(PKG_HARDENING) dpkg-buildflags --get CPPFLAGS 2>/dev/null) $(shell $(PKG_HARDENING) dpkg-buildflags --get CXXFLAGS 2>/dev/null)
PKG_LDFLAGS   := $(shell $(PKG_HARDENING) dpkg-buildflags --get LDFLAGS 2>/dev/null)

package:
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DDAWNDUSK_STATIC_CURSES=OFF -DDAWNDUSK_TESTS=OFF $(if $(CI),-DDAWNDUSK_WERROR=ON) \
	  -DCMAKE_CXX_FLAGS="$(PKG_CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(PKG_LDFLAGS)" >/dev/null
	cmake --build $(PKG_BUILD) -j $(JOBS)
	rm -f $(PKG_BUILD)/dawndusk_*.deb
	cd $(PKG_BUILD) && cpack
	tests/package/run $(PKG_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PKG_BUILD)
