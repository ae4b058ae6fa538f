# Kelvra Workspace: `make run` installs everything, builds and starts the app;
# `make test` installs everything, builds and runs every test.
SHELL := /bin/bash
BUILD ?= build
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

APT_PACKAGES := build-essential cmake ninja-build pkg-config git \
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev nlohmann-json3-dev libnotify-dev libepoxy-dev libvterm-dev \
  libgtest-dev libgmock-dev \
  xvfb xauth x11-utils xdotool libgl1-mesa-dri webkit2gtk-driver xcompmgr imagemagick \
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji

.PHONY: deps deps-apt deps-npm build run test bench agents-check clean format lint

deps: deps-apt deps-npm

# Installs the Debian packages that are missing (skips apt entirely when none are).
deps-apt:
	@missing=$$(for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi
	@command -v node >/dev/null && command -v npm >/dev/null || \
	  { echo "Node.js 20.19 or newer with npm is required (the page is built with Vite)"; exit 1; }

# Installs the page's npm packages when package-lock.json changed since the last install.
deps-npm:
	@if [ ! -f ui/node_modules/.package-lock.json ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then \
	  cd ui && npm ci --no-audit --no-fund; \
	fi

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	./scripts/run-app.sh $(BUILD)/kelvra-workspace

test: build
	./scripts/run-tests.sh $(BUILD)

bench: build
	./bench/run-benchmarks.sh $(BUILD)

# The real Claude Code, Codex and OpenCode (installed from npm into ~/.cache/kelvra-agents)
# in the app under Xvfb against a loopback stand-in for their model APIs; prints a table of
# their responses as the app reported them. Not part of `make test`.
agents-check: build
	./scripts/agents-check.sh $(BUILD)

format:
	clang-format -i $$(git ls-files 'backend/*.cpp' 'backend/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')

lint:
	./scripts/lint.sh

clean:
	rm -rf $(BUILD)
