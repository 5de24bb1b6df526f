#!/usr/bin/env python3
"""The Anthropic provider of an unpacked @pydantic/genai-prices package, as JSON, read out of
its bundle without running it.

    genai-prices-data.py PACKAGE_DIR > anthropic.json

The bundle (dist/index.cjs) holds the providers as one JavaScript array literal. It is read
here as data: objects, arrays, strings, template strings without substitutions, numbers, !0,
!1, true, false and null. Anything else stops it with an error naming the place, so a bundle
of another shape is never half read, and none of the package's code is run.
"""
import json
import re
import sys

NUMBER = re.compile(r"-?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
NAME = re.compile(r"[A-Za-z_$][\w$]*")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "b": "\b", "f": "\f", "v": "\v", "0": "\0"}


class Refused(Exception):
    pass


class Literal:
    def __init__(self, text, at):
        self.s, self.i = text, at

    def fail(self, what):
        raise Refused(f"{what} at offset {self.i}: {self.s[self.i:self.i + 40]!r}")

    def space(self):
        while self.i < len(self.s) and self.s[self.i] in " \t\r\n":
            self.i += 1

    def value(self):
        self.space()
        c = self.s[self.i:self.i + 1]
        if c == "{":
            return self.object()
        if c == "[":
            return self.array()
        if c in "\"'`":
            return self.string()
        if self.s.startswith("!0", self.i) or self.s.startswith("!1", self.i):
            self.i += 2
            return self.s[self.i - 1] == "0"
        for word, v in (("true", True), ("false", False), ("null", None)):
            if self.s.startswith(word, self.i) and not NAME.match(self.s, self.i + len(word)):
                self.i += len(word)
                return v
        m = NUMBER.match(self.s, self.i)
        if m:
            self.i = m.end()
            # One kind of number, as JSON.stringify writes it: whole ones without a point.
            v = float(m.group())
            return int(v) if v.is_integer() and abs(v) < 2**53 else v
        self.fail("not data")

    def string(self):
        quote = self.s[self.i]
        self.i += 1
        out = []
        while True:
            if self.i >= len(self.s):
                self.fail("an unclosed string")
            c = self.s[self.i]
            if c == quote:
                self.i += 1
                return "".join(out)
            if quote == "`" and self.s.startswith("${", self.i):
                self.fail("a template with a substitution")
            if c == "\\":
                e = self.s[self.i + 1]
                if e == "u":
                    out.append(chr(int(self.s[self.i + 2:self.i + 6], 16)))
                    self.i += 6
                    continue
                if e == "x":
                    out.append(chr(int(self.s[self.i + 2:self.i + 4], 16)))
                    self.i += 4
                    continue
                out.append(ESCAPES.get(e, e))
                self.i += 2
                continue
            out.append(c)
            self.i += 1

    def object(self):
        self.i += 1
        out = {}
        while True:
            self.space()
            if self.s.startswith("}", self.i):
                self.i += 1
                return out
            if self.s[self.i] in "\"'":
                key = self.string()
            else:
                m = NAME.match(self.s, self.i)
                if not m:
                    self.fail("not a key")
                key, self.i = m.group(), m.end()
            self.space()
            if not self.s.startswith(":", self.i):
                self.fail("no ':' after a key")
            self.i += 1
            out[key] = self.value()
            self.after_item("}", "an object")

    def array(self):
        self.i += 1
        out = []
        while True:
            self.space()
            if self.s.startswith("]", self.i):
                self.i += 1
                return out
            out.append(self.value())
            self.after_item("]", "an array")

    def after_item(self, close, what):
        """Past the ',' after an item; at `close` it stays for the loop to end on."""
        self.space()
        if self.s.startswith(",", self.i):
            self.i += 1
        elif not self.s.startswith(close, self.i):
            self.fail(f"no ',' or '{close}' in {what}")


def anthropic(bundle):
    """The first array of objects with an "id" that holds the Anthropic provider."""
    faults = []
    for m in re.finditer(r'\[\{id:"', bundle):
        try:
            providers = Literal(bundle, m.start()).value()
        except Refused as e:
            faults.append(str(e))
            continue
        for p in providers:
            if isinstance(p, dict) and p.get("id") == "anthropic" and isinstance(
                    p.get("models"), list):
                return {"id": p["id"], "name": p.get("name"), "models": p["models"]}
    raise Refused("no Anthropic provider in the bundle" +
                  (f" (arrays not read: {'; '.join(faults)})" if faults else ""))


def main(argv):
    if len(argv) != 2:
        print("usage: genai-prices-data.py PACKAGE_DIR", file=sys.stderr)
        return 2
    try:
        with open(f"{argv[1]}/dist/index.cjs", encoding="utf-8") as f:
            provider = anthropic(f.read())
    except (OSError, ValueError, IndexError, Refused) as e:
        print(f"genai-prices-data: {e}", file=sys.stderr)
        return 1
    json.dump(provider, sys.stdout, indent=1)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
