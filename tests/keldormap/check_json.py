#!/usr/bin/python3
"""Checks keldormap info's output with a parser and a validator of its own.

    check_json.py SCHEMA [--lines] <OUTPUT

Parses standard input as a sequence of JSON values (with --lines: JSON
Lines, exactly one value on every line), validates each against the JSON
Schema (draft 2020-12) in SCHEMA, and prints each back on one line, keys in
the order they came, so that a test can compare it. Exits 1, saying why, on
anything that does not parse or validate.
"""
import json
import sys

import jsonschema


def values(text, lines):
    if lines:
        if text and not text.endswith("\n"):
            raise ValueError("the output does not end with a line end")
        for number, line in enumerate(text.split("\n")[:-1], 1):
            try:
                yield json.loads(line)
            except json.JSONDecodeError as error:
                raise ValueError(f"line {number}: {error}") from error
        return
    decoder = json.JSONDecoder()
    at = 0
    while True:
        while at < len(text) and text[at] in " \t\r\n":
            at += 1
        if at == len(text):
            return
        value, at = decoder.raw_decode(text, at)
        yield value


def main():
    schema_path = sys.argv[1]
    lines = "--lines" in sys.argv[2:]
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator = jsonschema.Draft202012Validator(schema)
    # Invalid UTF-8 is an error here, not something to replace.
    text = sys.stdin.buffer.read().decode("utf-8")
    try:
        for value in values(text, lines):
            errors = sorted(validator.iter_errors(value), key=lambda e: list(e.path))
            if errors:
                print("invalid:", errors[0].message, "at", list(errors[0].path), file=sys.stderr)
                return 1
            print(json.dumps(value, ensure_ascii=False, separators=(",", ":")))
    except ValueError as error:
        print("does not parse:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
