#!/usr/bin/env python3
"""Turns the Anthropic provider of @pydantic/genai-prices into Dramwell's price list.

    price-list.py PROVIDER_JSON VERSION DATE > src/core/report/PriceList.json

PROVIDER_JSON is the provider as the package's findProvider({providerId: "anthropic"}) gives it
(scripts/update-prices writes it). What the list prices that a Claude Code log line can hold is
kept: input, output, cache writes (five minutes, one hour), cache reads, web searches, the
long-context tier and a fast rate. Batch and other tiers no log line names are left out, and
said on stderr. Anything the price list's format cannot hold stops it with an error, so a
changed package is never half read.
"""
import json
import sys

# The package's price keys, by the names the price list gives them.
FIELDS = {
    "input_mtok": "input",
    "output_mtok": "output",
    "cache_write_mtok": "cacheWrite",
    "cache_write_1h_mtok": "cacheWrite1h",
    "cache_read_mtok": "cacheRead",
    "web_searches_kcount": "webSearch",
}
# Variants that price what a log line says of itself: a fast response.
FAST = ({"speed": "fast"}, {"service_tier": "fast"})


class Refused(Exception):
    pass


def number(value, where):
    if isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0:
        raise Refused(f"{where}: not a price: {value!r}")
    return value


def rates(prices, where):
    """A price object as {"input": …, …, "longContext": {"above": N, …}}."""
    out, tiered, above = {}, {}, None
    for key, value in prices.items():
        if value is None:
            continue
        if key not in FIELDS:
            raise Refused(f"{where}: a price this list cannot hold: {key}")
        name = FIELDS[key]
        if isinstance(value, dict):
            tiers = value.get("tiers")
            if set(value) != {"base", "tiers"} or not isinstance(tiers, list) or len(tiers) != 1:
                raise Refused(f"{where}: {key}: only one tier above the base is held")
            start = tiers[0].get("start")
            if not isinstance(start, int) or isinstance(start, bool) or start < 0:
                raise Refused(f"{where}: {key}: a tier's start is not a token count: {start!r}")
            if above is not None and start != above:
                raise Refused(f"{where}: tiers start at {above} and {start}; one start is held")
            above = start
            out[name] = number(value["base"], f"{where}: {key}")
            tiered[name] = number(tiers[0].get("price"), f"{where}: {key}")
        else:
            out[name] = number(value, f"{where}: {key}")
    if above is not None:
        # Above the tier's start every token costs the tier's rate; a flat rate stays as it is.
        longer = {name: tiered.get(name, value) for name, value in out.items()}
        out["longContext"] = {"above": above, **longer}
    return out


def match_list(logic, where):
    """The package's match logic as a list of alternatives; "and" is not held."""
    if "or" in logic and len(logic) == 1:
        return [m for part in logic["or"] for m in match_list(part, where)]
    if len(logic) != 1:
        raise Refused(f"{where}: a match this list cannot hold: {json.dumps(logic)}")
    kind, text = next(iter(logic.items()))
    names = {"starts_with": "prefix", "equals": "equals", "contains": "contains", "regex": "regex"}
    if kind not in names or not isinstance(text, str) or not text:
        raise Refused(f"{where}: a match this list cannot hold: {json.dumps(logic)}")
    return [{names[kind]: text}]


def periods(model, where):
    prices = model["prices"]
    if isinstance(prices, dict):
        return [{"from": None, **rates(prices, where)}]
    out = []
    for i, conditional in enumerate(prices):
        constraint = conditional.get("constraint")
        start = None
        if constraint is not None:
            if constraint.get("type", "start_date") != "start_date" or "start_date" not in constraint:
                raise Refused(f"{where}: a price condition this list cannot hold: "
                              f"{json.dumps(constraint)}")
            start = constraint["start_date"]
        elif i:
            raise Refused(f"{where}: only the first of its prices may hold from the start")
        out.append({"from": start, **rates(conditional["prices"], where)})
    froms = [p["from"] for p in out[1:]]
    if froms != sorted(froms):
        raise Refused(f"{where}: prices not in the order of their dates")
    return out


def price_list(provider, version, taken):
    skipped = set()
    models = []
    for model in provider["models"]:
        where = model["id"]
        entry = {"id": model["id"], "match": match_list(model["match"], where),
                 "prices": periods(model, where)}
        for variant in model.get("price_variants", []):
            if variant.get("when") in FAST:
                if variant.get("constraint") is not None:
                    raise Refused(f"{where}: a fast rate with a condition is not held")
                entry["fast"] = rates(variant["prices"], where)
            else:
                skipped.add(json.dumps(variant.get("when"), sort_keys=True))
        models.append(entry)
    for when in sorted(skipped):
        print(f"price-list: left out, no log line says it: {when}", file=sys.stderr)
    return {"source": "@pydantic/genai-prices", "version": version, "taken": taken,
            "license": "MIT", "models": models}


def main(argv):
    if len(argv) != 4:
        print("usage: price-list.py PROVIDER_JSON VERSION DATE", file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            provider = json.load(f)
        if provider.get("id") != "anthropic" or not isinstance(provider.get("models"), list):
            raise Refused(f"{argv[1]}: not the package's Anthropic provider")
        out = price_list(provider, argv[2], argv[3])
    except (OSError, ValueError, KeyError, TypeError, Refused) as e:
        print(f"price-list: {e}", file=sys.stderr)
        return 1
    json.dump(out, sys.stdout, indent=1, sort_keys=False)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
