"""Checks the TextMate grammar of editors/vscode: it is JSON, every regular expression
compiles (Python's re, close enough to Oniguruma for these simple patterns), and a small
tokenizer that follows TextMate's rules gives each piece of sample.drx its expected scope.
usage: check_textmate_grammar.py GRAMMAR.json SAMPLE.drx CASES.tsv"""
import json
import re
import sys


def rules_of(grammar, patterns):
    """The rules a pattern list stands for, includes followed."""
    for p in patterns:
        name = p.get("include")
        if name is None:
            yield p
        elif name == "$self":
            yield from rules_of(grammar, grammar["patterns"])
        else:
            r = grammar["repository"][name.lstrip("#")]
            if "match" in r or "begin" in r:
                yield r
            else:
                yield from rules_of(grammar, r["patterns"])


def compile_all(grammar):
    compiled = {}
    def visit(rule):
        for key in ("match", "begin", "end"):
            if key in rule:
                compiled[rule[key]] = re.compile(rule[key])
        for p in rule.get("patterns", []):
            visit(p)
    visit(grammar)
    for r in grammar["repository"].values():
        visit(r)
    return compiled


def scopes_of_text(grammar, rx, lines):
    """For each line, the list of scope lists of its characters."""
    stack = [(None, grammar["patterns"], [grammar["scopeName"]])]
    out = []
    for line in lines:
        chars = [None] * len(line)
        def paint(a, b, scopes):
            for i in range(a, min(b, len(line))):
                chars[i] = scopes
        def captures(m, caps, scopes):
            for group, c in sorted(caps.items(), key=lambda kv: int(kv[0])):
                if m.group(int(group)) is not None:
                    paint(m.start(int(group)), m.end(int(group)), scopes + [c["name"]])
        pos = 0
        while pos <= len(line):
            rule, patterns, scopes = stack[-1]
            best = None
            if rule is not None:
                m = rx[rule["end"]].search(line, pos)
                if m:
                    best = (m.start(), "end", m, rule)
            for p in rules_of(grammar, patterns):
                m = rx[p.get("match", p.get("begin"))].search(line, pos)
                if m and (best is None or m.start() < best[0]):
                    best = (m.start(), "match" if "match" in p else "begin", m, p)
            if best is None:
                paint(pos, len(line), scopes)
                break
            start, kind, m, p = best
            paint(pos, start, scopes)
            if kind == "end":
                outer = scopes[:-1] if p.get("contentName") else scopes
                paint(m.start(), m.end(), outer)
                captures(m, p.get("endCaptures", {}), outer)
                stack.pop()
            else:
                named = scopes + ([p["name"]] if "name" in p else [])
                paint(m.start(), m.end(), named)
                captures(m, p.get("captures", p.get("beginCaptures", {})), named)
                if kind == "begin":
                    inner = named + ([p["contentName"]] if "contentName" in p else [])
                    stack.append((p, p.get("patterns", []), inner))
            if m.end() == pos and kind != "end":
                paint(pos, pos + 1, scopes)
                pos += 1
            else:
                pos = m.end()
        out.append(chars)
    return out


def main(grammar_path, sample_path, cases_path):
    with open(grammar_path, encoding="utf-8") as f:
        grammar = json.load(f)
    rx = compile_all(grammar)
    with open(sample_path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    scopes = scopes_of_text(grammar, rx, lines)
    report = []
    checked = 0
    with open(cases_path, encoding="utf-8") as f:
        for case in f:
            case = case.rstrip("\n")
            if not case or case.startswith("#"):
                continue
            checked += 1
            piece, _, want = case.split("\t")
            at = text.find(piece)
            if at < 0:
                report.append(piece + ": not in the sample")
                continue
            row = text.count("\n", 0, at)
            col = at - (text.rfind("\n", 0, at) + 1)
            got = scopes[row][col] or []
            if want not in got:
                report.append("%s: %s, not %s" % (piece, " ".join(got), want))
    for line in report:
        print(line)
    print("%d passed, %d failed" % (checked - len(report), len(report)))
    return 1 if report else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
