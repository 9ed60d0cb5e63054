# The two commands of the README:
#   make run   install what is missing, build, start Ostrevan
#   make test  install what is missing, build, run every test
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all deps configure build run test bench install package package-check clean sanitize format format-check screenshots

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA) >/dev/null
	@# Ninja builds may skip moc/uic for files added since the last configure.
	@find $(BUILD) -path "*_autogen/timestamp" -delete

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. To run Ostrevan on a virtual screen: xvfb-run -s '-screen 0 1920x1080x24' make run"; \
	  exit 1; \
	fi
	@$(BUILD)/bin/ostrevan

test: build
	@cd $(BUILD) && ../scripts/with-sound.sh ctest --output-on-failure -j 2

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && [ -f "$$b" ] && ./scripts/with-sound.sh "$$b"; done; true

# The README's pictures: every tab and dialog on a 1366x768 and a 1920x1080 screen,
# with a sound server as a shop has one (else the alarm line would be in every picture).
screenshots: build
	@for size in 1366x768 1920x1080; do \
	  scripts/with-sound.sh xvfb-run -a -s "-screen 0 $${size}x24" $(BUILD)/bin/ostrevan-screenshots docs $${size%%x*} || exit 1; \
	done

install: build
	@cmake --install $(BUILD)

# The Debian package of the build (ostrevan_<version>_amd64.deb in this folder).
package: build
	@rm -f ostrevan_*_amd64.deb
	@cd $(BUILD) && cpack -G DEB --config CPackConfig.cmake >cpack.log || { cat cpack.log; exit 1; }
	@cp $(BUILD)/package/ostrevan_*_amd64.deb .
	@ls ostrevan_*_amd64.deb

# Builds the package, runs lintian on it, installs it on this machine with
# apt-get and checks that the installed program reads, speaks and stops (root).
package-check: package
	@./scripts/with-sound.sh tests/package/check_package.sh $(BUILD)

# System libraries' own process-lifetime buffers are not the program's leaks.
sanitize:
	@LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  $(MAKE) test BUILD=build-asan BUILD_TYPE=Debug CMAKE_EXTRA=-DOSTREVAN_SANITIZE=ON

clean:
	@rm -rf $(BUILD)

# Every C++ file of the project, formatted by .clang-format.
CXX_FILES = $(shell git ls-files '*.cpp' '*.h')

format:
	@clang-format -i $(CXX_FILES)

format-check:
	@clang-format --dry-run --Werror $(CXX_FILES)
