#!/usr/bin/env python3
"""A markdown document as a standalone HTML page, for the site's copy of the language
reference (the playground links to it, and a page also works opened from a file).

  markdown_page.py IN.md OUT.html

Reads the markdown our documents use: headings, paragraphs, lists, tables, fenced and
indented code, `code`, **bold**, *emphasis*, [links](url) and HTML comments (left out).
Links to another .md file point at its .html twin.
"""
import html
import re
import sys

STYLE = """
body { margin: 0 auto; max-width: 52rem; padding: 1rem 1.2rem 4rem; background: #16141f; color: #e8e6f0;
  font: 15px/1.55 system-ui, "DejaVu Sans", sans-serif; }
h1, h2, h3 { line-height: 1.25; } h2 { margin-top: 2.2rem; border-bottom: 1px solid #34304a; padding-bottom: .2rem; }
a { color: #b3a1ff; } code, pre { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 13px; }
code { background: #2a2640; padding: 0 .25em; border-radius: 3px; }
pre { background: #0f0e16; border: 1px solid #34304a; border-radius: 6px; padding: .6rem .8rem; overflow: auto; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; display: block; overflow-x: auto; margin: 1rem 0; }
th, td { border: 1px solid #34304a; padding: .25rem .5rem; text-align: left; vertical-align: top; }
th { background: #201d2e; }
"""


def inline(text):
    """Markdown inline text to HTML.  Code spans and escaped characters are set aside first,
    so that nothing inside them is read as markup (bold text may hold code)."""
    kept = []

    def keep(piece):
        kept.append(piece)
        return "\0%d\0" % (len(kept) - 1)

    text = re.sub(r"`([^`]*)`", lambda m: keep("<code>%s</code>" % html.escape(m.group(1), quote=False)), text)
    text = re.sub(r"\\([\\`*_{}\[\]()#+\-.!<>|])", lambda m: keep(html.escape(m.group(1), quote=False)), text)
    text = html.escape(text, quote=False)
    text = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", text)
    text = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"<em>\1</em>", text)
    text = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)", link, text)
    return re.sub(r"\0(\d+)\0", lambda m: kept[int(m.group(1))], text)


def link(m):
    href = re.sub(r"\.md(#|$)", r".html\1", m.group(2))
    return '<a href="%s">%s</a>' % (html.escape(href), m.group(1))


def slug(text):
    return re.sub(r"[^\w]+", "-", re.sub(r"`", "", text).lower()).strip("-")


def cells(row):
    row = row.strip().strip("|")
    # An escaped bar stands for a bar in a cell, also inside a code span.
    return [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", row)]


def render(markdown):
    lines = re.sub(r"<!--.*?-->\n?", "", markdown, flags=re.S).split("\n")
    out, para, i = [], [], 0

    def flush():
        if para:
            out.append("<p>%s</p>" % inline(" ".join(para)))
            para.clear()

    while i < len(lines):
        line = lines[i]
        heading = re.match(r"(#{1,6}) (.*)", line)
        if not line.strip():
            flush()
            i += 1
        elif heading:
            flush()
            level, text = len(heading.group(1)), heading.group(2).strip()
            out.append('<h%d id="%s">%s</h%d>' % (level, slug(text), inline(text), level))
            i += 1
        elif line.startswith("```"):
            flush()
            language = line[3:].strip()
            end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith("```")), len(lines))
            code = html.escape("\n".join(lines[i + 1:end]), quote=False)
            kind = ' class="language-%s"' % html.escape(language) if language else ""
            out.append("<pre><code%s>%s</code></pre>" % (kind, code))
            i = end + 1
        elif line.startswith("    ") and not para:
            end = i
            while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            code = "\n".join(l[4:] for l in lines[i:end])
            out.append("<pre><code>%s</code></pre>" % html.escape(code, quote=False))
            i = end
        elif line.startswith("|") and i + 1 < len(lines) and re.fullmatch(r"\|[-| :]+\|", lines[i + 1].strip()):
            flush()
            head = "".join("<th>%s</th>" % inline(c) for c in cells(line))
            rows, i = [], i + 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append("<tr>%s</tr>" % "".join("<td>%s</td>" % inline(c) for c in cells(lines[i])))
                i += 1
            out.append("<table><thead><tr>%s</tr></thead><tbody>%s</tbody></table>" % (head, "".join(rows)))
        elif re.match(r"([-*]|\d+\.) ", line):
            flush()
            tag = "ol" if line[0].isdigit() else "ul"
            items = []
            while i < len(lines) and (re.match(r"([-*]|\d+\.) ", lines[i]) or (items and lines[i].startswith("  "))):
                if lines[i].startswith("  "):
                    items[-1] += " " + lines[i].strip()
                else:
                    items.append(re.sub(r"^([-*]|\d+\.) ", "", lines[i]))
                i += 1
            out.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % inline(t) for t in items), tag))
        else:
            para.append(line.strip())
            i += 1
    flush()
    return "\n".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        markdown = f.read()
    title = re.search(r"^# (.+)$", markdown, re.M)
    page = ('<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            "<title>%s</title>\n<style>%s</style>\n</head>\n<body>\n%s\n</body>\n</html>\n"
            % (html.escape(title.group(1) if title else sys.argv[1]), STYLE, render(markdown)))
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
