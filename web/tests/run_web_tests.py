#!/usr/bin/env python3
"""The web player's tests in headless Chromium: offline renders equal `drx render` sample
for sample, the playground marks errors and plays again after a fix, an old <embed> page
gets a working player, and hostile songs never stall the page.

  run_web_tests.py --site build-web/test-site --drx build/tools/drx/drx [--shots DIR]
  run_web_tests.py --site ... --drx ... --bench      (sizes, seeks and players)
"""
import argparse
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import playground_tests  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SONGS = os.path.join(HERE, "songs")


# The player as a page loads it (the module and the scripts, before compression) stays
# within this many bytes.
PLAYER_BUDGET_BYTES = 150000


def player_sizes(site):
    """Bytes of each staged file of the player: the module and every script but the playground's."""
    return {f: os.path.getsize(os.path.join(site, f)) for f in sorted(os.listdir(site))
            if f.endswith((".wasm", ".js")) and not f.startswith("playground")}


def wav_samples(path):
    """The bytes of a WAV file's data chunk."""
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if tag == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size
    raise ValueError("%s: no data chunk" % path)


class Suite:
    def __init__(self, args):
        self.args = args
        # Scratch files beside the site, removed at the end (nothing is left in /tmp).
        self.work = os.path.join(os.path.dirname(os.path.abspath(args.site)), "test-work", "python")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.passed = 0
        self.failed = 0
        # The DRB fixture is made by the native compiler, so the page plays what drx wrote.
        generated = os.path.join(args.site, "tests", "generated")
        os.makedirs(generated, exist_ok=True)
        self.drx("compile", os.path.join(SONGS, "march.drx"), "-o", os.path.join(generated, "march.drb"))
        self.server = browser.StaticServer(args.site)
        # The bench reads the page's JS heap exactly, after a collection.
        extra = ["--enable-precise-memory-info", "--js-flags=--expose-gc"] if args.bench else []
        self.browser = browser.Browser(args.chromium, extra, workdir=self.work)

    def drx(self, *argv):
        return subprocess.run([self.args.drx, *argv], capture_output=True, text=True, timeout=120)

    def case(self, name, fn):
        if self.args.only and not re.search(self.args.only, name):
            return
        start = time.monotonic()
        try:
            fn()
            self.passed += 1
            print("PASS %s (%.1f s)" % (name, time.monotonic() - start))
        except Exception as e:  # noqa: BLE001 - every failure is reported and counted
            self.failed += 1
            print("FAIL %s: %s" % (name, e))
            if not isinstance(e, AssertionError):
                traceback.print_exc()
        sys.stdout.flush()

    def page(self, path, ready="window.hooksReady"):
        page = self.browser.open(self.server.url + path)
        page.wait_for(ready, 30)
        return page

    # ---- the tests -----------------------------------------------------------------------

    def exact_renders(self):
        page = self.page("tests/render.html")
        # (the URL from the test page, the same file for drx)
        cases = [("songs/modulated.drx", os.path.join(SONGS, "modulated.drx")),
                 ("generated/march.drb", os.path.join(self.args.site, "tests/generated/march.drb")),
                 ("../songs/zentimullo.drx", os.path.join(self.args.site, "songs/zentimullo.drx"))]
        seconds = 3
        for url, path in cases:
            for buffer in (8192, 6144):
                ref = os.path.join(self.work, "ref.wav")
                r = self.drx("render", path, ref, "--seconds", str(seconds), "--buffer", str(buffer))
                assert r.returncode == 0, "drx render %s: %s" % (path, r.stderr)
                expected = wav_samples(ref)
                got = page.evaluate("renderSong(%r, %d, %d)" % (url, seconds, buffer), timeout=120)
                assert got["inexact"] == 0, "%s: %d samples are not n / 32768" % (url, got["inexact"])
                samples = base64.b64decode(got["samples"])
                assert len(samples) == len(expected), "%s: %d bytes, drx render wrote %d" % (
                    url, len(samples), len(expected))
                if samples != expected:
                    first = next(i for i in range(len(samples)) if samples[i] != expected[i])
                    raise AssertionError("%s, buffer %d: differs from drx render at frame %d" % (
                        url, buffer, first // 4))
                assert max(abs(v) for v in struct.unpack("<%dh" % (len(samples) // 2), samples)) > 1000, \
                    "%s renders silence" % url
        # A render of many more pieces (2^16 frames) than the worker has buffers for, which the page
        # hands back to it, joins them without a seam.
        ref = os.path.join(self.work, "ref.wav")
        r = self.drx("render", os.path.join(SONGS, "modulated.drx"), ref, "--seconds", "25")
        assert r.returncode == 0, r.stderr
        got = page.evaluate("renderSong('songs/modulated.drx', 25, 8192)", timeout=120)
        if base64.b64decode(got["samples"]) != wav_samples(ref):
            raise AssertionError("a render of several pieces differs from drx render")
        # Loading the song again while it plays (an edit) carries on without a seam: the new copy
        # catches up with the old one, slice by slice, and takes over at the very frame.
        ref = os.path.join(self.work, "ref.wav")
        r = self.drx("render", os.path.join(SONGS, "modulated.drx"), ref, "--seconds", "6")
        assert r.returncode == 0, r.stderr
        got = page.evaluate("renderWithReloads('songs/modulated.drx', 6, [0.5, 2.9, 3.0])", timeout=120)
        if base64.b64decode(got["samples"]) != wav_samples(ref):
            raise AssertionError("a reload while playing changed the samples")

        # A far seek goes through the song API's seek at once: the frames up to it, then the song
        # from exactly the frame sought, in the very next block.
        r = self.drx("render", os.path.join(SONGS, "modulated.drx"), ref, "--seconds", "24")
        assert r.returncode == 0, r.stderr
        expected = wav_samples(ref)
        at, to = 44032, 20 * 44100  # at: a block boundary
        got = base64.b64decode(page.evaluate(
            "renderWithSeek('songs/modulated.drx', 4, %f, 20)" % (at / 44100), timeout=120)["samples"])
        assert got[:at * 4] == expected[:at * 4], "the frames before the seek differ"
        rest = got[at * 4:]
        assert any(rest), "silence after the seek"
        assert rest == expected[to * 4:to * 4 + len(rest)], "after the seek the song is not at frame %d" % to
        page.close()

    def player_channel_masks(self):
        page = self.page("tests/render.html")
        got = page.evaluate("""(async () => {
            const { DrxPlayer } = await import('../drx-player.js');
            const p = new DrxPlayer();
            p.info = { channels: 4 };
            const seen = [];
            const look = () => seen.push(p.audibleMask);
            look();
            p.solo(2); look();
            p.solo(null); look();
            p.mute(1); look();
            p.mute(3); look();
            p.mute(1, false); look();
            p.solo(0); p.mute(2); look();
            p.mute(40); p.solo(-1); look();
            return seen;
        })()""")
        assert got == [15, 4, 15, 13, 5, 7, 11, 15], got
        page.close()

    def playground_error_and_fix(self):
        page = self.page("playground.html", "window.playground && playground.state.compiles > 0")
        page.wait_for("playground.state.info", 20)
        if self.args.shots:
            page.evaluate("playground.player.play()")
            time.sleep(1.2)
            page.screenshot(os.path.join(self.args.shots, "playground-song.png"))
        type_text = """(t => { const s = document.getElementById('source'); s.value = t;
            s.dispatchEvent(new Event('input')); })(%s)"""

        def show(text):
            compiles = page.evaluate("playground.state.compiles")
            page.evaluate(type_text % json.dumps(text))
            page.wait_for("playground.state.compiles > %d && !playground.state.busy" % compiles, 20)
            return page.evaluate("""(() => {
                const mark = document.querySelector('#backdrop mark.error');
                const lineSpan = mark && mark.parentElement;
                const before = lineSpan ? [...lineSpan.childNodes].slice(0, [...lineSpan.childNodes].indexOf(mark))
                  .map(n => n.textContent).join('') : '';
                return { status: document.getElementById('status').textContent,
                         gutter: document.querySelector('#gutter .bad')?.textContent ?? null,
                         column: mark ? [...before].length + 1 : 0,
                         messages: [...document.querySelectorAll('#messages li')].map(li => li.textContent),
                         warned: [...document.querySelectorAll('#gutter .warned')].map(g => g.textContent),
                         warningMarks: document.querySelectorAll('#backdrop mark.warning').length };
            })()""")

        # The place drx check gives (columns in characters, also after wide ones) is the place shown.
        for name in ("broken.drx", "wide.drx"):
            with open(os.path.join(SONGS, name), encoding="utf-8") as f:
                text = f.read()
            check = self.drx("check", os.path.join(SONGS, name))
            m = re.search(re.escape(name) + r":(\d+):(\d+): error: (.*) \[", check.stderr)
            assert m, "drx check gave no place: %r" % check.stderr
            line, column, message = int(m.group(1)), int(m.group(2)), m.group(3)
            shown = show(text)
            assert shown["gutter"] == str(line), "%s: gutter marks line %r, drx check says %d" % (
                name, shown["gutter"], line)
            assert shown["column"] == column, "%s: mark at column %r, drx check says %d" % (
                name, shown["column"], column)
            assert "line %d, column %d" % (line, column) in shown["status"], shown["status"]
            assert message in shown["status"], "status %r lacks %r" % (shown["status"], message)
            assert shown["messages"][0].startswith("%d:%d: error: " % (line, column)), shown["messages"]
            if self.args.shots:
                page.screenshot(os.path.join(self.args.shots, "playground-error-%s.png" % name[:-4]))

        # A text that compiles with warnings plays, and its warnings stand at their places.
        with open(os.path.join(SONGS, "warned.drx"), encoding="utf-8") as f:
            shown = show(f.read())
        assert shown["gutter"] is None and shown["warned"] == ["3"] and shown["warningMarks"] == 2, shown
        assert "with 2 warnings" in shown["status"], shown["status"]
        if self.args.shots:
            page.screenshot(os.path.join(self.args.shots, "playground-warnings.png"))
        assert any(t.startswith("3:7: warning: ") and t.endswith("[-Wundefined-wave]") for t in shown["messages"]), \
            shown["messages"]
        assert any(t.startswith("3:20: warning: ") and t.endswith("[-Wunclosed-repeat]") for t in shown["messages"]), \
            shown["messages"]

        with open(os.path.join(SONGS, "broken.drx"), encoding="utf-8") as f:
            broken = f.read()
        show(broken)
        # Fixing the text plays again, from where the song was.
        page.evaluate("playground.player.play()")
        page.wait_for("playground.player.currentTime > 0.5", 20)
        before = page.evaluate("playground.player.currentTime")
        compiles = page.evaluate("playground.state.compiles")
        page.evaluate(type_text % json.dumps(broken.replace("t600", "t60")))
        page.wait_for("playground.state.compiles > %d && !playground.state.error" % compiles, 20)
        page.wait_for("playground.player.currentTime > %f" % (before + 0.3), 20)
        after = page.evaluate("""({ title: playground.state.info.title,
            status: document.getElementById('status').className, marks: document.querySelectorAll('#backdrop mark.error').length,
            time: playground.player.currentTime, playing: playground.player.playing })""")
        assert after["title"] == "Broken" and after["status"] == "status ok" and after["marks"] == 0, after
        assert after["playing"] and after["time"] > before, "after the fix the song restarted: %r" % after
        page.close()

    def playground_downloads(self):
        """The DRB and WAV buttons give what drx compile and drx render --fade 4 give, with the
        channels the page has muted."""
        downloads = os.path.join(self.work, "downloads")
        os.makedirs(downloads)
        self.browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        page = self.page("playground.html", "window.playground && playground.state.info")
        song = os.path.join(SONGS, "short-loop.drx")
        with open(song, encoding="utf-8") as f:
            page.evaluate("""(t => { const s = document.getElementById('source'); s.value = t;
                s.dispatchEvent(new Event('input')); })(%s)""" % json.dumps(f.read()))
        page.wait_for("playground.state.info.title === 'Short loop' && !playground.state.busy", 20)
        page.evaluate("document.querySelectorAll('#channels .mute')[1].click()")
        page.evaluate("document.getElementById('save-drb').click(); document.getElementById('save-wav').click()")
        wanted = [os.path.join(downloads, "Short loop." + ext) for ext in ("drb", "wav")]
        deadline = time.monotonic() + 60
        while not all(os.path.exists(w) for w in wanted) and time.monotonic() < deadline:
            time.sleep(0.1)
        page.close()
        for kind, path in zip(("drb", "wav"), wanted):
            assert os.path.exists(path), "no %s download" % kind
        drb, wav = os.path.join(self.work, "song.drb"), os.path.join(self.work, "song.wav")
        assert self.drx("compile", song, "-o", drb).returncode == 0
        assert self.drx("render", song, wav, "--fade", "4", "--mute", "B").returncode == 0
        for mine, theirs in zip(wanted, (drb, wav)):
            with open(mine, "rb") as a, open(theirs, "rb") as b:
                assert a.read() == b.read(), "%s differs from drx's" % os.path.basename(mine)

    def embed_page(self):
        page = self.page("tests/embed.html", "document.querySelectorAll('drx-player').length === 3")
        page.wait_for("[...document.querySelectorAll('drx-player')].every(p => p.info)", 30)
        found = page.evaluate("""[...document.querySelectorAll('drx-player')].map(p => ({ id: p.id,
            from: p.dataset.upgradedFrom, title: p.info.title, loop: p.loop }))""")
        assert [f["id"] for f in found] == ["drx-embed", "drb-object", "by-name"], found
        assert found[1]["from"] == "object" and found[1]["title"] == "Small march", found
        assert page.evaluate("!!document.getElementById('not-music') && "
                             "document.getElementById('not-music').localName === 'embed'")
        # The real-time context runs and the player's output is not silent.
        peak = page.evaluate("""(async () => {
            const el = document.getElementById('drx-embed');
            await el.play();
            const a = new AnalyserNode(el.player.context, { fftSize: 2048 });
            el.player.output.connect(a);
            const data = new Float32Array(2048);
            let peak = 0;
            for (let i = 0; i < 40; i++) {
                await new Promise(r => setTimeout(r, 50));
                a.getFloatTimeDomainData(data);
                for (const v of data) peak = Math.max(peak, Math.abs(v));
            }
            return { peak, state: el.player.context.state, time: el.currentTime };
        })()""", timeout=30)
        assert peak["state"] == "running" and peak["time"] > 0.5, peak
        assert peak["peak"] > 0.01, "the embed's player is silent: %r" % peak
        if self.args.shots:
            page.screenshot(os.path.join(self.args.shots, "embed-page.png"), 900, 420)
        page.close()

    def hostile_songs(self):
        page = self.page("tests/hostile.html")
        for name in page.evaluate("hostileCases"):
            r = page.evaluate("runHostile(%s)" % json.dumps(name), timeout=90)
            assert "thrown" not in r, "%s: %s" % (name, r["thrown"])
            assert r["worstStallMs"] < 500, "%s kept the page from running for %.0f ms" % (name, r["worstStallMs"])
            print("  %s: %s in %.0f ms, longest stall %.0f ms" % (
                name, "opened" if r["opened"] else "refused (%s)" % r["message"], r["ms"], r["worstStallMs"]))
        assert page.evaluate("goodSongPeak()") > 0.01, "a good song no longer plays after the hostile ones"
        fault = page.evaluate("workerFault()", timeout=30)
        assert fault["fault"]["code"] == 3 and fault["fault"]["message"].startswith("the player failed: "), fault
        assert fault["opened"], "after a fault of its own the worker opens no song: %r" % fault
        assert not page.console_errors(), page.console_errors()
        page.close()

    def player_size(self):
        sizes = player_sizes(self.args.site)
        total = sum(sizes.values())
        assert {"npdrx.wasm", "drx-player.js", "drx-worker.js", "drx-worklet.js"} <= sizes.keys(), sizes
        assert total <= PLAYER_BUDGET_BYTES, "the player is %d B, more than its %d B: %s" % (
            total, PLAYER_BUDGET_BYTES, ", ".join("%s %d B" % kv for kv in sizes.items()))

    def run(self):
        self.case("the player is at most {:,} B".format(PLAYER_BUDGET_BYTES), self.player_size)
        self.case("offline renders equal drx render", self.exact_renders)
        self.case("player mute and solo masks", self.player_channel_masks)
        self.case("playground marks an error and plays after the fix", self.playground_error_and_fix)
        self.case("playground downloads equal drx compile and drx render", self.playground_downloads)
        self.case("an old embed page gets players that sound", self.embed_page)
        self.case("hostile songs never stall the page", self.hostile_songs)
        for name, fn in playground_tests.PlaygroundCases(self).cases():
            self.case(name, fn)

    # ---- the benchmark -------------------------------------------------------------------

    def bench(self):
        # renderOffline's speed is measured in Chromium and Firefox by browsers.mjs --bench.
        sizes = player_sizes(self.args.site)
        print("bench: sizes " + ", ".join("%s %d B" % kv for kv in sizes.items())
              + "; player total %d B" % sum(sizes.values()))
        self.bench_seeks_and_players()

    def browser_cpu_seconds(self):
        """CPU seconds the browser and all its processes have used so far."""
        ticks = os.sysconf("SC_CLK_TCK")
        pids, total = [self.browser.proc.pid], 0.0
        while pids:
            pid = pids.pop()
            try:
                with open("/proc/%d/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += (int(fields[11]) + int(fields[12])) / ticks
                with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                    pids += [int(c) for c in f.read().split()]
            except OSError:
                pass
        return total

    def idle_cpu(self, seconds=5):
        """The browser's CPU use over `seconds` of idle time, in percent of one core."""
        start = self.browser_cpu_seconds()
        time.sleep(seconds)
        return 100 * (self.browser_cpu_seconds() - start) / seconds

    def bench_seeks_and_players(self):
        page = self.page("tests/player.html")
        targets = [3600, 60, 7000, 1800.5, 0, 5400, 7100, 10]
        r = page.evaluate("seekTimes('songs/two-hours.drx', %s)" % json.dumps(targets), timeout=300)
        print("bench: seeks in a 7119 s song (to %s s): %s ms" % (
            ", ".join("%g" % t for t in targets), ", ".join("%.1f" % t for t in r["times"])))
        page.evaluate("(async () => { const el = document.createElement('drx-player'); el.src = 'songs/short-loop.drx';"
                      " document.body.append(el); await el.play(); await new Promise(r => setTimeout(r, 300));"
                      " el.remove(); })()")
        time.sleep(3)
        before = self.idle_cpu()
        for rounds in (1, 2):
            r = page.evaluate("manyPlayers('songs/short-loop.drx', 1000, 100)", timeout=600)
            time.sleep(3)
            print("bench: after %d x 1000 players added, played and removed: engine %s (before: %s), "
                  "JS heap %s -> %s B, idle CPU %.1f%% of a core (before any: %.1f%%)" % (
                      rounds, r["after"], r["before"], r["heapBefore"], r["heapAfter"], self.idle_cpu(), before))
        page.close()

    def close(self):
        self.browser.close()
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--site", required=True, help="the staged site with the test pages (build-web/test-site)")
    ap.add_argument("--drx", required=True, help="the native drx tool")
    ap.add_argument("--chromium", default=browser.find_browser())
    ap.add_argument("--shots", help="also save screenshots into this folder")
    ap.add_argument("--bench", action="store_true", help="measure instead of testing")
    ap.add_argument("--only", help="run only the tests whose names match this regular expression")
    args = ap.parse_args()
    if not args.chromium:
        print("web: no chromium found", file=sys.stderr)
        return 2
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    suite = Suite(args)
    try:
        if args.bench:
            suite.bench()
            return 0
        suite.run()
    finally:
        suite.close()
    print("web: %d passed, %d failed" % (suite.passed, suite.failed))
    return 1 if suite.failed else 0


if __name__ == "__main__":
    sys.exit(main())
