# Zelvaro: set-up, build, play, test. Every target installs what it needs first.
BUILD      ?= build
SAN_BUILD  ?= build-asan
TSAN_BUILD ?= build-tsan
ARM64_BUILD ?= build-arm64
WEB_BUILD  ?= build-web
# Suites the browser build does not run under node: they open a window, a GL context or an audio
# device, start the game as a process or fork, make a FIFO or a file the process may not write,
# or test work on other threads (the browser build has one thread).
WEB_NODE_EXCLUDE ?= Render*:Screenshot*:UiDraw*:Window*:GlContexts*:SdlInput*:OpenAlTest*:OsDesktop*:$\
	AiDriver.AutodriveFinishesALevelHeadless*:CarRun.*:Levels.EveryLevelLoads*:PropsShowcase.*:ServicesRun.*:$\
	FrameClockReplay.AJitteryRunIsResimulated*:$\
	SdkDispatcher.RunsCallsFromOtherThreads*:SdkWorkerThread.*:PrefsTest.CheckpointOnAWorker*:$\
	AtomicFile.ReadWholeFileRefusesAtOnceWhatIsNotARegularFile:ProgressStoreTest.UnusableSaveFiles*:$\
	ProgressStoreTest.StaleTemporariesOfKilledSaves*:OutputFile.EachKindOfTarget*:OutputFile.AFifo*:$\
	OutputFile.AReaderThatLeaves*:OutputFile.AFileThisProcessMayNotWrite*
# The browser build's tools: emscripten's JS optimiser needs Debian's acorn; node 18+ must not
# fetch the wasm of a test binary by file path.
WEB_ENV    = NODE_PATH=/usr/share/nodejs
WEB_NODE   = node --no-experimental-fetch
# Suites that open a GL context (each also runs on an ES context, named with "/es" last).
GL_TESTS   ?= ^(Render|Screenshot|UiDraw|Window|GlContexts)
# Suites whose code runs on worker threads.
TSAN_TESTS ?= Ping|Prefs|Sdk|Ads|RemoteConfig|Push|Dispatcher|Analytics|AppLifecycle
JOBS       ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
# Seconds each fuzz target runs for (make fuzz), and how many run at once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= $(JOBS)
# What the sanitizer tree builds (default: everything).
SAN_TARGET ?=
ARGS       ?=

.PHONY: all deps configure build game run package test test-arm64 bench san-build sanitize tsan fuzz fuzz-long levels clean \
	web web-run test-web bench-web

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the game: playing needs neither the tests nor the benchmarks.
game: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zelvaro

# Plays the game in a window on the start scene (F11 or Alt+Enter: full screen). With no display
# (no X or Wayland server), 20 s of headless play, then the run report.
run: game
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] || [ -n "$$SDL_VIDEODRIVER" ]; then \
		./$(BUILD)/zelvaro $(ARGS); \
	else \
		echo "no display: playing headless"; ./$(BUILD)/zelvaro --headless --seconds 20 --report - $(ARGS); \
	fi

# A .deb of the game ($(BUILD)/zelvaro_<version>_<arch>.deb), built from the game and its man
# page only; scripts/check-package checks what it holds.
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zelvaro zelvaro_man
	@cd $(BUILD) && cpack -G DEB | grep -v '^CPack: -'

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

bench: build
	./$(BUILD)/zelvaro_bench $(ARGS)

# Every level driven with every car, headless, by the computer driver and by the scripted
# keyboard player; fails unless each run reaches the finish within its time. Reports in
# $(BUILD)/levels/.
levels: build
	@python3 scripts/run-levels --build $(BUILD) --jobs $(JOBS) $(ARGS)

# The sanitizer tree: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the runtime
# and the game also instrumented for libFuzzer, so the fuzz targets link from the same objects as
# the tests. (A tree configured with another compiler is started afresh.)
san-build: deps
	@if [ -f $(SAN_BUILD)/CMakeCache.txt ] && ! grep -q 'CMAKE_CXX_COMPILER:.*clang++' $(SAN_BUILD)/CMakeCache.txt; then \
		rm -rf $(SAN_BUILD); fi
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=address,undefined -DZEL_FUZZ=ON -DZEL_BENCH=OFF \
		-DZEL_TEST_TIMEOUT=600 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS) $(SAN_TARGET)

# The tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: san-build
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600 -E '$(GL_TESTS)'
	@# LeakSanitizer's exit-time scan can crash on the software GL driver's threads: GL suites run without it.
	@ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600 -R '$(GL_TESTS)'

# The threaded suites under ThreadSanitizer.
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=thread -DZEL_BENCH=OFF -DZEL_TEST_TIMEOUT=600 > /dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600 -R '$(TSAN_TESTS)'

# The cross build for 64-bit ARM Linux, and the suites that need no GL context run under qemu-user.
# About 2 min here with 15 cores (12 min of CPU, most of it the build): too long for .ci/run on a
# 2-core machine, so it is run by hand before a phone-facing change lands.
test-arm64:
	@bash scripts/install-deps --arm64
	@cmake -S . -B $(ARM64_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZEL_BENCH=OFF > /dev/null
	@cmake --build $(ARM64_BUILD) -j $(JOBS)
	@ctest --test-dir $(ARM64_BUILD) --output-on-failure -j $(JOBS) --timeout 600 -E '$(GL_TESTS)'

# Every fuzz target (fuzz/*_fuzz.cpp) for FUZZ_SECONDS each, FUZZ_JOBS at a time, from the seeds
# in fuzz/corpus/<target>/; what a run finds is left in $(SAN_BUILD)/fuzz/.
fuzz:
	@$(MAKE) --no-print-directory san-build SAN_TARGET="--target zelvaro_fuzz"
	@bash fuzz/run $(SAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The same for an hour each.
fuzz-long:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3600

# The browser build (WebAssembly + WebGL 2) in $(WEB_BUILD)/site: the page, the game, its packed
# assets, the manifest and the service worker. Its libraries are built once from Debian's source
# packages into $(WEB_BUILD)/deps (scripts/web-deps) and reused. docs/web.md tells more.
web:
	@bash scripts/install-deps --web
	@JOBS=$(JOBS) bash scripts/web-deps $(WEB_BUILD)/deps
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_BENCH=OFF > /dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on 127.0.0.1 (PORT=8000 by default) and prints the address.
web-run: web
	@python3 scripts/web-serve $(WEB_BUILD)/site $(ARGS)

# The platform-independent suites built for the browser and run under node, every level driven to
# the finish by the browser build's game under node, then the page in headless Chromium (tests/web/).
test-web: web
	@$(WEB_NODE) $(WEB_BUILD)/zelvaro_tests.js --gtest_brief=1 --gtest_filter='-$(WEB_NODE_EXCLUDE)'
	@python3 tests/web/levels_under_node.py --game $(WEB_BUILD)/zelvaro_node.js
	@python3 tests/web/run_browser_tests.py --site $(WEB_BUILD)/site --desktop $(BUILD)/zelvaro $(ARGS)

# The browser build's figures beside the native build's (frames, simulation speed, transfer size,
# load to the first frame): bench/web/run_web_bench.py.
bench-web: web build
	@python3 bench/web/run_web_bench.py --site $(WEB_BUILD)/site --native $(BUILD)/zelvaro $(ARGS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(ARM64_BUILD) $(WEB_BUILD)
