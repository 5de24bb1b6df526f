#!/usr/bin/env python3
"""The price list generator: the shipped list is what it makes of the pinned package data, and
each form the package prices with is kept or refused by name; the package's bundle is read as
data, never run."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(ROOT, "scripts", "price-list.py")
READER = os.path.join(ROOT, "scripts", "genai-prices-data.py")
PINNED = os.path.join(ROOT, "tests", "fixtures", "prices", "genai-prices-anthropic.json")
SHIPPED = os.path.join(ROOT, "src", "core", "report", "PriceList.json")


def generate(provider_path, version="9.9.9", taken="2027-01-01"):
    return subprocess.run([sys.executable, GENERATOR, provider_path, version, taken],
                          capture_output=True, text=True)


def generate_models(models):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"id": "anthropic", "models": models}, f)
    try:
        return generate(f.name)
    finally:
        os.unlink(f.name)


def model(prices, match=None, **more):
    return {"id": "m", "match": match or {"starts_with": "m"}, "prices": prices, **more}


class PriceList(unittest.TestCase):
    def test_the_shipped_list_is_the_pinned_data_made_anew(self):
        with open(SHIPPED, encoding="utf-8") as f:
            shipped = json.load(f)
        got = generate(PINNED, shipped["version"], shipped["taken"])
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(json.loads(got.stdout), shipped,
                         "src/core/report/PriceList.json was edited by hand or made from other "
                         "data: run scripts/update-prices")

    def test_forms_kept(self):
        tier = lambda base, price: {"base": base, "tiers": [{"start": 200000, "price": price}]}
        cases = [
            ("flat rates by the list's own names",
             model({"input_mtok": 3, "cache_write_1h_mtok": 6, "web_searches_kcount": 10}),
             [{"from": None, "input": 3, "cacheWrite1h": 6, "webSearch": 10}], None),
            ("a tier: every rate above its start, a flat one as it is",
             model({"input_mtok": tier(3, 6), "web_searches_kcount": 10}),
             [{"from": None, "input": 3, "webSearch": 10,
               "longContext": {"above": 200000, "input": 6, "webSearch": 10}}], None),
            ("prices by date, the first from the start",
             model([{"prices": {"input_mtok": 1}},
                    {"constraint": {"start_date": "2026-03-13", "type": "start_date"},
                     "prices": {"input_mtok": 2}}]),
             [{"from": None, "input": 1}, {"from": "2026-03-13", "input": 2}], None),
            ("a fast variant is the fast rate; batch is left out",
             model({"input_mtok": 5}, price_variants=[
                 {"when": {"processing": "batch"}, "prices": {"input_mtok": 2.5}},
                 {"when": {"speed": "fast"}, "prices": {"input_mtok": 30}}]),
             [{"from": None, "input": 5}], {"input": 30}),
        ]
        for what, m, prices, fast in cases:
            with self.subTest(what):
                got = generate_models([m])
                self.assertEqual(got.returncode, 0, got.stderr)
                out = json.loads(got.stdout)["models"][0]
                self.assertEqual(out["prices"], prices)
                self.assertEqual(out.get("fast"), fast)

    def test_matches_kept_in_order(self):
        got = generate_models([model({"input_mtok": 1}, match={"or": [
            {"starts_with": "a"}, {"equals": "b"}, {"regex": "^c-\\d{8}$"}, {"contains": "d"}]})])
        self.assertEqual(json.loads(got.stdout)["models"][0]["match"],
                         [{"prefix": "a"}, {"equals": "b"}, {"regex": "^c-\\d{8}$"},
                          {"contains": "d"}])

    def test_forms_refused_by_name(self):
        cases = [
            ("a price key no log line has", model({"input_audio_mtok": 1}), "input_audio_mtok"),
            ("two tiers", model({"input_mtok": {"base": 1, "tiers": [
                {"start": 1, "price": 2}, {"start": 2, "price": 3}]}}), "only one tier"),
            ("tiers at two starts", model({"input_mtok": {"base": 1, "tiers": [
                {"start": 1, "price": 2}]}, "output_mtok": {"base": 1, "tiers": [
                    {"start": 2, "price": 2}]}}), "one start is held"),
            ("a time of day", model([{"prices": {"input_mtok": 1}}, {"constraint": {
                "start_time": "00:00:00Z", "end_time": "01:00:00Z", "type": "time_of_date"},
                "prices": {"input_mtok": 2}}]), "a price condition"),
            ("an and of matches", model({"input_mtok": 1}, match={"and": [
                {"starts_with": "a"}, {"contains": "b"}]}), "a match this list cannot hold"),
            ("a negative price", model({"input_mtok": -1}), "not a price"),
        ]
        for what, m, error in cases:
            with self.subTest(what):
                got = generate_models([m])
                self.assertEqual(got.returncode, 1)
                self.assertEqual(got.stdout, "")
                self.assertIn(error, got.stderr)

    def test_not_the_provider(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump({"id": "openai", "models": []}, f)
        got = generate(f.name)
        os.unlink(f.name)
        self.assertEqual(got.returncode, 1)
        self.assertIn("not the package's Anthropic provider", got.stderr)


def read_bundle(text):
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "dist"))
        with open(os.path.join(d, "dist", "index.cjs"), "w", encoding="utf-8") as f:
            f.write(text)
        return subprocess.run([sys.executable, READER, d], capture_output=True, text=True)


class Bundle(unittest.TestCase):
    def test_the_providers_read_as_data(self):
        bundle = (r'"use strict";const X=[{id:"x"}];const W=[{id:"openai",models:[]},'
                  r'{id:"anthropic",name:"Anthropic",models:[{id:"claude-2",description:`Two'
                  '\n'
                  r'lines`,"quoted key":' r"'it\'s'" r',match:{or:[{starts_with:"claude-2"}]},'
                  r'context_window:2e5,deprecated:!0,live:!1,prices:{input_mtok:.8,output_mtok:4,'
                  r'x:-1.5e-3,y:null,z:"\u00e9\x41"}}]}];function f(){return W}')
        got = read_bundle(bundle)
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(json.loads(got.stdout), {"id": "anthropic", "name": "Anthropic", "models": [{
            "id": "claude-2", "description": "Two\nlines", "quoted key": "it's",
            "match": {"or": [{"starts_with": "claude-2"}]}, "context_window": 200000,
            "deprecated": True, "live": False,
            "prices": {"input_mtok": 0.8, "output_mtok": 4, "x": -0.0015, "y": None,
                       "z": "\u00e9A"}}]})

    def test_code_is_not_read_as_data(self):
        cases = [
            ("a name for a value", '[{id:"anthropic",models:W}]'),
            ("a call", '[{id:"anthropic",models:f()}]'),
            ("a substitution", '[{id:"anthropic",name:`${x}`,models:[]}]'),
            ("no such provider", '[{id:"openai",models:[]}]'),
        ]
        for what, bundle in cases:
            with self.subTest(what):
                got = read_bundle(bundle)
                self.assertEqual(got.returncode, 1)
                self.assertEqual(got.stdout, "")
                self.assertIn("no Anthropic provider in the bundle", got.stderr)


if __name__ == "__main__":
    unittest.main()
