"""The playground page in headless Chromium: its layout on a phone, the marks staying on
their lines however the text is scrolled, opening files (Shift_JIS songs, files that are
not songs), download names, no drawing while paused, what it says when it cannot start,
and its controls by keyboard and by name.  Called from run_web_tests.py."""
import json
import os
import re
import shutil
import time

import browser

HERE = os.path.dirname(os.path.abspath(__file__))
SONGS = os.path.join(HERE, "songs")
DOCS = os.path.join(HERE, "..", "..", "docs")
READY = "window.playground && playground.state.compiles > 0 && playground.state.info && !playground.state.busy"

SET_TEXT = """(t => { const s = document.getElementById('source'); s.value = t;
    s.dispatchEvent(new Event('input')); })(%s)"""


def read(name):
    with open(os.path.join(SONGS, name), "rb") as f:
        return f.read()


class PlaygroundCases:
    def __init__(self, suite):
        self.suite = suite

    def cases(self):
        return [
            ("playground fits a phone and a desktop", self.layout),
            ("playground marks stay on their lines when scrolled", self.marks_when_scrolled),
            ("playground opens a Shift_JIS song as drx does", self.shift_jis_song),
            ("playground keeps the text when a file is not a song", self.not_a_song),
            ("playground names downloads after the title", self.download_names),
            ("playground draws nothing while paused", self.no_frames_while_paused),
            ("playground says why it cannot start", self.cannot_start),
            ("playground controls by keyboard and by name", self.keyboard_and_names),
            ("playground links to the language reference", self.language_reference),
            ("playground plays on the first click or key under the default autoplay rules", self.default_autoplay_rules),
        ]

    # ---- helpers -----------------------------------------------------------------------

    def fresh_page(self, width=1100, height=800, mobile=False):
        """The playground with nothing kept from an earlier test, at a window size."""
        page = self.suite.page("playground.html", "window.playground")
        page.evaluate("localStorage.clear()")
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
        page.navigate(page_url(self.suite, "playground.html"))
        page.wait_for(READY, 30)
        return page

    def show(self, page, text):
        compiles = page.evaluate("playground.state.compiles")
        page.evaluate(SET_TEXT % json.dumps(text))
        page.wait_for("playground.state.compiles > %d && !playground.state.busy" % compiles, 20)

    def open_file(self, page, path):
        """Opens a file the way a visitor does: through the page's file input."""
        root = page.send("DOM.getDocument")["root"]["nodeId"]
        node = page.send("DOM.querySelector", {"nodeId": root, "selector": "#open"})["nodeId"]
        page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(path)]})

    def downloads_into(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.suite.browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})

    # ---- the tests ---------------------------------------------------------------------

    def layout(self):
        for width, height in ((390, 844), (1280, 800)):
            page = self.fresh_page(width, height, mobile=width < 600)
            got = page.evaluate("""(() => {
                const box = (id) => document.getElementById(id).getBoundingClientRect();
                const source = document.getElementById('source');
                const g = document.createElement('canvas').getContext('2d');
                g.font = getComputedStyle(source).font;
                const controls = [...document.querySelectorAll('header button, header input:not([hidden]), header select, header a')];
                return { pageWidth: document.documentElement.scrollWidth,
                         columns: Math.floor((source.clientWidth - 20) / g.measureText('0').width),
                         editor: box('editor').toJSON(), aside: document.querySelector('aside').getBoundingClientRect().toJSON(),
                         outside: controls.filter(c => c.getBoundingClientRect().right > innerWidth).map(c => c.id || c.textContent) };
            })()""")
            if self.suite.args.shots:
                page.evaluate("playground.player.play()")
                page.wait_for("playground.player.currentTime > 1", 20)
                page.send("Page.captureScreenshot", {"format": "png"})  # settles the layout first
                save_screenshot(page, os.path.join(self.suite.args.shots, "playground-%d.png" % width))
            page.close()
            assert got["pageWidth"] <= width, "at %d px the page is %d px wide" % (width, got["pageWidth"])
            assert not got["outside"], "at %d px these controls stick out: %r" % (width, got["outside"])
            if width < 600:
                assert got["columns"] >= 40, "at %d px the editor shows %d columns" % (width, got["columns"])
                assert got["aside"]["top"] >= got["editor"]["bottom"] - 1, "the panel is not below the editor: %r" % got
            else:
                assert got["columns"] >= 90, "at %d px the editor shows %d columns" % (width, got["columns"])
                assert got["aside"]["left"] >= got["editor"]["right"] - 1, "the panel is not beside the editor: %r" % got

    def marks_when_scrolled(self):
        # The ending theme has lines wider than the editor, so the editor has a horizontal
        # scroll bar; an error on its last line must stay on that line at the very bottom.
        with open(os.path.join(self.suite.args.site, "songs", "zmend.drx"), encoding="utf-8") as f:
            ending = f.read().rstrip("\n").split("\n")
        ending[-1] = ending[-1].replace("v3c8", "t600", 1)
        line = len(ending)
        text = "\n".join(ending) + "\n"
        for width, height, mobile in ((1100, 800, False), (390, 844, True)):
            page = self.fresh_page(width, height, mobile)
            self.show(page, text)
            # The mark's box starts a little below its line's top (half the leading): measured
            # unscrolled, that offset must stay the same wherever the text is scrolled.
            baseline = None
            for scroll in ("top", "bottom", "bottom-right", "top-right"):
                got = page.evaluate("""((line, scroll) => {
                    const s = document.getElementById('source');
                    s.scrollTop = scroll.startsWith('bottom') ? s.scrollHeight : 0;
                    s.scrollLeft = scroll.endsWith('right') ? s.scrollWidth : 0;
                    s.dispatchEvent(new Event('scroll'));
                    const style = getComputedStyle(s);
                    const g = document.createElement('canvas').getContext('2d');
                    g.font = style.font;
                    const r = s.getBoundingClientRect();
                    const mark = document.querySelector('#backdrop mark.error');
                    const before = [...mark.parentElement.childNodes].slice(0, [...mark.parentElement.childNodes].indexOf(mark))
                      .map(n => n.textContent).join('');
                    return { scrolledDown: s.scrollTop, scrolledRight: s.scrollLeft,
                             hasHorizontalBar: s.scrollWidth > s.clientWidth,
                             lineTop: r.top + parseFloat(style.paddingTop) + (line - 1) * parseFloat(style.lineHeight) - s.scrollTop,
                             markLeft: r.left + parseFloat(style.paddingLeft) + g.measureText(before).width - s.scrollLeft,
                             mark: mark.getBoundingClientRect().toJSON(),
                             gutter: document.querySelector('#gutter .bad').getBoundingClientRect().top };
                })(%d, %s)""" % (line, json.dumps(scroll)))
                where = "at %d px, scrolled to the %s" % (width, scroll)
                assert got["hasHorizontalBar"] and (got["scrolledDown"] > 0) == scroll.startswith("bottom") and \
                    (got["scrolledRight"] > 0) == scroll.endswith("right"), "%s: the text did not scroll: %r" % (where, got)
                off = (got["mark"]["top"] - got["lineTop"], got["gutter"] - got["lineTop"], got["mark"]["left"] - got["markLeft"])
                if baseline is None:
                    baseline = off
                    assert all(abs(o) < 5 for o in off), "%s: the mark is not at its place: %r" % (where, off)
                for what, o, b in zip(("mark", "gutter's mark", "mark's column"), off, baseline):
                    assert abs(o - b) < 1, "%s: the %s is %.1f px off" % (where, what, o - b)
            page.close()

    def shift_jis_song(self):
        """A Shift_JIS song compiles as drx compiles it, before and after an edit, with its
        marks at the right characters, and downloads under its Japanese title."""
        downloads = os.path.join(self.suite.work, "sjis-downloads")
        self.downloads_into(downloads)
        song = os.path.join(SONGS, "shift-jis.drx")
        assert self.suite.drx("check", song).returncode == 0, "the fixture does not compile natively"
        page = self.fresh_page()
        compiles = page.evaluate("playground.state.compiles")
        self.open_file(page, song)
        page.wait_for("playground.state.compiles > %d && !playground.state.busy" % compiles, 20)
        got = page.evaluate("""({ status: document.getElementById('status').textContent, error: playground.state.error,
            title: playground.state.info.title, text: document.getElementById('source').value })""")
        assert got["error"] is None, "the Shift_JIS song did not compile: %s" % got["status"]
        assert got["title"] == "夜の歌" and "#A {夜} t90" in got["text"], got
        assert "Shift_JIS" in got["status"], got["status"]
        page.evaluate("document.getElementById('save-drb').click()")
        self.same_as_drx_compile(os.path.join(downloads, "夜の歌.drb"), read("shift-jis.drx"))

        # An error after Japanese text stands at its character, where drx check puts it in bytes.
        text = read("shift-jis.drx").decode("shift_jis")
        broken = text.replace("t90", "t600")
        sjis = os.path.join(self.suite.work, "broken-sjis.drx")
        with open(sjis, "wb") as f:
            f.write(broken.encode("shift_jis"))
        check = self.suite.drx("check", sjis)
        m = re.search(r":(\d+):(\d+): error: (.*) \[", check.stderr)
        assert m, check.stderr
        line, byte_column = int(m.group(1)), int(m.group(2))
        line_bytes = broken.encode("shift_jis").split(b"\n")[line - 1]
        column = len(line_bytes[:byte_column - 1].decode("shift_jis")) + 1
        self.show(page, broken)
        shown = page.evaluate("""(() => { const mark = document.querySelector('#backdrop mark.error');
            const before = [...mark.parentElement.childNodes].slice(0, [...mark.parentElement.childNodes].indexOf(mark));
            return { status: document.getElementById('status').textContent, mark: mark.textContent,
                     column: [...before.map(n => n.textContent).join('')].length + 1 }; })()""")
        wanted = broken.split("\n")[line - 1][column - 1]
        assert shown["column"] == column and shown["mark"] == wanted, (shown, column, wanted)
        assert "line %d, column %d" % (line, column) in shown["status"], shown["status"]

        # Edited and fixed, it is still compiled as Shift_JIS.
        edited = text.replace("t90", "t96").replace("静かな", "とても静かな")
        self.show(page, edited)
        assert page.evaluate("playground.state.error") is None
        os.remove(os.path.join(downloads, "夜の歌.drb"))
        page.evaluate("document.getElementById('save-drb').click()")
        self.same_as_drx_compile(os.path.join(downloads, "夜の歌.drb"), edited.encode("shift_jis"))

        # The text and its encoding are kept for the next visit.
        page.navigate(page_url(self.suite, "playground.html"))
        page.wait_for(READY, 30)
        kept = page.evaluate("({ text: document.getElementById('source').value, encoding: playground.state.encoding, "
                             "title: playground.state.info.title })")
        assert kept == {"text": edited, "encoding": "shift_jis", "title": "夜の歌"}, kept

        # A character Shift_JIS has no bytes for turns the text into UTF-8, and the page says where.
        self.show(page, edited + "{ ♪ 🎵 }\n")
        got = page.evaluate("""({ encoding: playground.state.encoding, notes: [...document.querySelectorAll('#backdrop mark.note')].map(m => m.textContent),
            messages: [...document.querySelectorAll('#messages li')].map(li => li.textContent) })""")
        line = edited.count("\n") + 1
        assert got["encoding"] == "utf-8" and "🎵" in got["notes"], got
        assert any(m.startswith("%d:5: note: “🎵” has no Shift_JIS form" % line) for m in got["messages"]), got["messages"]
        page.close()

    def same_as_drx_compile(self, download, source_bytes):
        deadline = time.monotonic() + 30
        while not os.path.exists(download) and time.monotonic() < deadline:
            time.sleep(0.1)
        assert os.path.exists(download), "no download %s (got %r)" % (
            os.path.basename(download), os.listdir(os.path.dirname(download)))
        src, drb = os.path.join(self.suite.work, "sjis.drx"), os.path.join(self.suite.work, "sjis.drb")
        with open(src, "wb") as f:
            f.write(source_bytes)
        r = self.suite.drx("compile", src, "-o", drb)
        assert r.returncode == 0, r.stderr
        with open(download, "rb") as a, open(drb, "rb") as b:
            assert a.read() == b.read(), "the downloaded DRB differs from drx compile's"

    def not_a_song(self):
        """Files that are not songs are refused and the text and its saved copy stay; a song
        that opens replaces the text, and the text before it is one click away."""
        folder = os.path.join(self.suite.work, "not-songs")
        os.makedirs(folder, exist_ok=True)
        utf16 = "\ufeff#TITLE <x>\n#CHANNEL 1\n#A v9 c\n".encode("utf-16-le")
        cases = [  # (file, its bytes, what the status says)
            ("picture.png", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10", "not a text file"),
            ("notes.txt", "Shopping: milk, eggs, 卵\n".encode(), "without a single directive"),
            ("empty.drx", b"", "without a single directive"),
            ("unicode.drx", utf16, "UTF-16"),
            ("damaged.drb", b"Melodraxotron\0\x00\x55" + bytes(range(256)) * 4, "damaged.drb"),
            ("huge.drx", b"#CHANNEL 1\n" + b"#A v9 c d e f g a b\n" * (4 << 16), "larger than any song's text"),
        ]
        page = self.fresh_page()
        mine = "#TITLE <Mine>\n#CHANNEL 1\n#A t120 v10 o5 c d e f g\n"
        self.show(page, mine)
        for name, data, says in cases:
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            page.evaluate("document.getElementById('status').textContent = ''")
            self.open_file(page, path)
            page.wait_for("document.getElementById('status').textContent.includes(%s)" % json.dumps(name), 20)
            time.sleep(0.3)  # a compile the open might have started would be under way by now
            got = page.evaluate("""({ status: document.getElementById('status').textContent, busy: playground.state.busy,
                text: document.getElementById('source').value, saved: localStorage.getItem('drx-playground-text') })""")
            assert got["text"] == mine and got["saved"] == mine and not got["busy"], "%s replaced the text: %r" % (name, got)
            assert says in got["status"], "%s: %r" % (name, got["status"])

        # A song with an error is still a song: it opens (to be fixed), and the text before
        # it comes back with one click, in the editor and in the saved copy.  It is dropped
        # on the page here, the other way in.
        with open(os.path.join(SONGS, "broken.drx"), encoding="utf-8") as f:
            broken = f.read()
        compiles = page.evaluate("playground.state.compiles")
        page.evaluate("""(text => { const files = new DataTransfer();
            files.items.add(new File([text], 'broken.drx', { type: 'text/plain' }));
            document.getElementById('source').dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
        })(%s)""" % json.dumps(broken))
        page.wait_for("playground.state.compiles > %d && !playground.state.busy" % compiles, 20)
        assert page.evaluate("document.getElementById('source').value") == broken
        assert page.evaluate("playground.state.error") is not None
        page.navigate(page_url(self.suite, "playground.html"))  # the way back outlives a reload
        page.wait_for("window.playground && playground.state.compiles > 0 && !playground.state.busy", 30)
        undo = page.evaluate("(b => !b.hidden && b.textContent)(document.getElementById('undo-open'))")
        assert undo and "broken.drx" in undo, undo
        compiles = page.evaluate("playground.state.compiles")
        page.evaluate("document.getElementById('undo-open').click()")
        page.wait_for("playground.state.compiles > %d && !playground.state.busy" % compiles, 20)
        got = page.evaluate("""({ text: document.getElementById('source').value, saved: localStorage.getItem('drx-playground-text'),
            title: playground.state.info.title, undo: document.getElementById('undo-open').hidden })""")
        assert got == {"text": mine, "saved": mine, "title": "Mine", "undo": True}, got

        # When the storage is full, the text being written is kept rather than the one an
        # open replaced (the browser keeps about 5 million characters a site).
        page.evaluate("localStorage.setItem('drx-playground-previous', JSON.stringify("
                      "{ text: 'x'.repeat(4500000), encoding: 'utf-8', name: 'big.drx' }))")
        long_text = mine + "{ " + "y" * 1000000 + " }\n"
        self.show(page, long_text)
        kept = page.evaluate("({ same: localStorage.getItem('drx-playground-text') === %s, "
                             "previous: localStorage.getItem('drx-playground-previous')?.length ?? 0 })" % json.dumps(long_text))
        assert kept == {"same": True, "previous": 0}, "the new text was not kept: %r" % kept
        page.close()

    def download_names(self):
        page = self.fresh_page()
        # The browser keeps the name when it saves the file.
        downloads = os.path.join(self.suite.work, "name-downloads")
        self.downloads_into(downloads)
        # (a space before the '>': the last character would take it along, read two bytes at a time)
        self.show(page, "#TITLE <Été: 夜の歌 >\n#CHANNEL 1\n#A v10 o5 c d e\n")
        assert page.evaluate("playground.state.error") is None
        page.evaluate("document.getElementById('save-drb').click()")
        deadline = time.monotonic() + 30
        while not os.listdir(downloads) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.2)
        assert os.listdir(downloads) == ["Été_ 夜の歌.drb"], os.listdir(downloads)
        cases = [  # (title, the DRB's name)
            ("Short loop", "Short loop.drb"),
            ("夜の歌", "夜の歌.drb"),
            ("Été à Zürich", "Été à Zürich.drb"),
            ("AC/DC: *live*?", "AC_DC_ _live__.drb"),
            ('a\\b"c<d>e|f', "a_b_c_d_e_f.drb"),
            ("tab\there", "tab here.drb"),
            ("  .hidden. ", "hidden.drb"),
            ("...", "song.drb"),
            ("???", "song.drb"),
            ("", "song.drb"),
            ("x" * 300, "x" * 120 + ".drb"),
        ]
        got = page.evaluate("%s.map(t => playground.songFileName(t, 'drb'))" % json.dumps([t for t, _ in cases]))
        page.close()
        wrong = [(t, g, want) for (t, want), g in zip(cases, got) if g != want]
        assert not wrong, "title, name given, name wanted: %r" % wrong

    def no_frames_while_paused(self):
        page = self.fresh_page()
        count_frames = """new Promise(done => {
            let frames = 0;
            const real = window.requestAnimationFrame;
            window.requestAnimationFrame = (f) => real((t) => { frames++; f(t); });
            setTimeout(() => { window.requestAnimationFrame = real; done(frames); }, 1000);
        })"""
        idle = page.evaluate(count_frames)
        page.evaluate("playground.player.play()")
        page.wait_for("playground.player.currentTime > 0.2", 20)
        playing = page.evaluate(count_frames)
        page.evaluate("playground.player.pause()")
        time.sleep(0.2)
        paused = page.evaluate(count_frames)
        page.evaluate("playground.player.play()")
        page.wait_for("playground.player.playing", 5)
        page.evaluate("document.getElementById('stop').click()")
        time.sleep(0.2)
        stopped = page.evaluate(count_frames)
        page.close()
        assert playing >= 10, "only %d frames in a second of playing" % playing
        assert idle == 0 and paused == 0 and stopped == 0, \
            "frames in a second: %d before playing, %d paused, %d stopped" % (idle, paused, stopped)

    def cannot_start(self):
        site = self.suite.args.site
        # Opened from a file: browsers refuse the module there, and the page says how to serve it.
        page = self.suite.browser.open("file://" + os.path.abspath(os.path.join(site, "playground.html")))
        page.wait_for("document.getElementById('status').textContent.includes('scripts/web.sh serve')", 15)
        page.close()

        # Served, but the engine is missing.
        broken = os.path.join(self.suite.work, "site-without-wasm")
        shutil.copytree(site, broken, ignore=shutil.ignore_patterns("npdrx.wasm", "tests"))
        server = browser.StaticServer(broken)
        try:
            page = self.suite.browser.open(server.url + "playground.html")
            page.wait_for("document.getElementById('status').classList.contains('error')", 15)
            status = page.evaluate("document.getElementById('status').textContent")
            page.close()
        finally:
            server.close()
        assert "could not start" in status and "npdrx.wasm" in status, status

        # Without JavaScript the page says it needs it, instead of loading for ever.
        page = self.suite.browser.open("about:blank")
        page.send("Emulation.setScriptExecutionDisabled", {"value": True})
        page.send("Page.navigate", {"url": page_url(self.suite, "playground.html")})
        time.sleep(1.0)
        root = page.send("DOM.getDocument", {"depth": -1})["root"]["nodeId"]
        html = page.send("DOM.getOuterHTML", {"nodeId": root})["outerHTML"]
        shown = []
        for node in page.send("DOM.querySelectorAll", {"nodeId": root, "selector": "aside .status"})["nodeIds"]:
            try:
                page.send("DOM.getBoxModel", {"nodeId": node})  # fails for what is not rendered
                shown.append(page.send("DOM.getOuterHTML", {"nodeId": node})["outerHTML"])
            except browser.ProtocolError:
                pass
        page.close()
        assert "<noscript>" in html, "no noscript message"
        assert len(shown) == 1 and "needs JavaScript" in shown[0], "shown without JavaScript: %r" % shown

    def keyboard_and_names(self):
        page = self.fresh_page()
        page.send("Page.setInterceptFileChooserDialog", {"enabled": True})
        page.evaluate("document.activeElement.blur()")
        visited = []
        for _ in range(80):
            press(page, "Tab")
            now = page.evaluate("""(e => ({ id: e.id || e.className || e.localName, name: e.getAttribute('aria-label') || e.textContent.trim(),
                outline: getComputedStyle(e).outlineStyle, width: parseFloat(getComputedStyle(e).outlineWidth) }))(document.activeElement)""")
            if visited and (now["id"] == "body" or now == visited[0]):
                break  # round the page once
            visited.append(now)
        ids = [v["id"] for v in visited]
        for wanted in ("play", "stop", "loop", "position", "volume", "example", "open-file", "save-drb", "save-wav", "source"):
            assert wanted in ids, "Tab never reaches #%s (it goes %r)" % (wanted, ids)
        unringed = [v["id"] for v in visited if v["outline"] == "none" or v["width"] < 1]
        assert not unringed, "no focus outline on %r" % unringed
        names = [v["name"] for v in visited]
        assert "Mute channel A" in names and "Solo channel D" in names, names

        # Enter on Open… opens the file chooser.
        while page.evaluate("document.activeElement.id") != "open-file":
            press(page, "Tab")
        self.suite.browser.events.clear()
        press(page, "Enter")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not any(e.get("method") == "Page.fileChooserOpened"
                                                      for e in self.suite.browser.events):
            page.evaluate("1")
            time.sleep(0.1)
        assert any(e.get("method") == "Page.fileChooserOpened" for e in self.suite.browser.events), \
            "Enter on Open… did not open a file chooser"

        # Every control has a name; sliders say a time.
        page.send("Accessibility.enable")
        nodes = page.send("Accessibility.getFullAXTree")["nodes"]
        controls = [n for n in nodes if not n.get("ignored") and n.get("role", {}).get("value") in
                    ("button", "checkbox", "slider", "combobox", "textbox", "link", "img")]
        unnamed = [n["role"]["value"] for n in controls if not n.get("name", {}).get("value", "").strip()]
        assert len(controls) > 15 and not unnamed, "%d controls, unnamed: %r" % (len(controls), unnamed)
        page.evaluate("playground.player.seek(1.5)")
        valuetext = page.evaluate("document.getElementById('position').getAttribute('aria-valuetext')")
        assert re.fullmatch(r"0:01\.5 of \d+:\d\d\.\d", valuetext), valuetext
        page.close()

    def language_reference(self):
        page = self.fresh_page()
        got = page.evaluate("""(async () => {
            const links = [...document.querySelectorAll('a')].filter(a => /reference/i.test(a.textContent));
            const r = await fetch(links[0].href);
            const html = await r.text();
            // The reference's own links to other pages of the site (the MIDI page, ...).
            const onward = [...new DOMParser().parseFromString(html, 'text/html').querySelectorAll('a[href]')]
                .map(a => a.getAttribute('href')).filter(h => !/^(#|[a-z]+:)/i.test(h));
            const broken = [];
            for (const h of onward) {
                const status = (await fetch(new URL(h, r.url))).status;
                if (status !== 200) broken.push(h + ': ' + status);
            }
            return { links: links.map(a => a.getAttribute('href')), status: r.status, html, onward, broken };
        })()""")
        page.close()
        assert got["links"] and got["status"] == 200, got["links"]
        assert got["onward"] and not got["broken"], "the reference's links: %r, broken: %r" % (got["onward"], got["broken"])
        with open(os.path.join(DOCS, "drx-language.md"), encoding="utf-8") as f:
            markdown = f.read()
        headings = re.findall(r"^##? (.+)$", markdown, re.M)
        html = got["html"]
        missing = [h for h in headings if re.sub(r"`([^`]*)`", r"<code>\1</code>", h).replace("&", "&amp;") not in html]
        assert not missing, "headings missing from the rendered reference: %r" % missing
        tables = len(re.findall(r"^\|[-| :]+\|$", markdown, re.M))
        assert html.count("<table>") == tables, "%d tables of %d" % (html.count("<table>"), tables)
        fenced = len(re.findall(r"^```", markdown, re.M)) // 2
        assert html.count("<pre") > fenced, "%d code blocks; the text has %d fenced ones and indented ones" % (
            html.count("<pre"), fenced)
        assert "<pre><code>drx check song.drx" in html and "&lt;First steps&gt;" in html, "the examples are not shown as code"

    def default_autoplay_rules(self):
        # The desktop default, named so that a later flag of the suite's own cannot win.
        strict = browser.Browser(self.suite.args.chromium, ["--autoplay-policy=document-user-activation-required"])
        try:
            for gesture in ("click on Play", "Ctrl+Enter"):
                page = strict.open(page_url(self.suite, "playground.html"))
                page.wait_for(READY, 30)
                before = page.evaluate("playground.player.context.state")
                assert before == "suspended", "the browser allowed sound before any gesture (%s)" % before
                if gesture == "Ctrl+Enter":
                    page.evaluate("document.getElementById('source').focus()")
                    page.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Enter", "code": "Enter",
                                                         "windowsVirtualKeyCode": 13, "modifiers": 2})
                    page.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Enter", "code": "Enter",
                                                         "windowsVirtualKeyCode": 13, "modifiers": 2})
                else:
                    box = page.evaluate("document.getElementById('play').getBoundingClientRect().toJSON()")
                    click(page, box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
                page.wait_for("playground.player.playing && playground.player.currentTime > 0.5", 20)
                got = page.evaluate("({ state: playground.player.context.state, status: document.getElementById('status').className, "
                                    "label: document.getElementById('play').textContent })")
                page.close()
                assert got == {"state": "running", "status": "status ok", "label": "❚❚ Pause"}, (gesture, got)
        finally:
            strict.close()


def click(page, x, y):
    for kind in ("mousePressed", "mouseReleased"):
        page.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})


def page_url(suite, path):
    return suite.server.url + path


def press(page, key):
    codes = {"Tab": (9, ""), "Enter": (13, "\r")}
    code, text = codes[key]
    page.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": key, "code": key,
                                         "windowsVirtualKeyCode": code, "text": text})
    page.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": key, "windowsVirtualKeyCode": code})


def save_screenshot(page, path):
    """The whole page, also what lies below the window (a phone scrolls to the panel)."""
    import base64
    size = page.send("Page.getLayoutMetrics")["cssContentSize"]
    clip = {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}
    data = page.send("Page.captureScreenshot", {"format": "png", "clip": clip, "captureBeyondViewport": True})["data"]
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))
