#!/usr/bin/env python3
"""Independent reader for the stored receipt-filter tests.

Reads records from stdin, each two length-prefixed UTF-8 texts ("<bytes>\\n"
followed by that many bytes): a document written by the tested code, then
either an expected document or nothing (length 0). Each written document is
parsed with Python's own json module (strict UTF-8, numbers as decimals) and
checked against a restatement of the stored form: the four top-level keys,
one-key case objects with their payload shapes, condition objects, and the
version stamp (1 exactly when the scope and every top-level token belong to
version 1). When an expected document is given, both must hold the same
JSON. Exits 0 when every record passes, else 3 with the reasons on stderr."""
import decimal
import json
import re
import sys

UUID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")

SCOPES_V1 = {"all", "needsReview", "notReimbursed", "missingAttachment", "warranties",
             "recentlyDeleted", "book", "category", "tag"}
SCOPES = SCOPES_V1 | {"returns", "uncategorized", "folder"}
SCOPES_WITH_ID = {"book", "category", "tag", "folder"}

TOKENS_V1 = {"year", "month", "business", "paymentMethod", "minimumTotal", "maximumTotal",
             "uncategorized"}
EMPTY_TOKENS = {"yesterday", "uncategorized", "returnOverdue", "toPay", "paymentOverdue"}
UUID_TOKENS = {"category", "book", "tag", "documentType", "card"}

FIELDS = {"text", "merchant", "notes", "receiptNumber", "category", "book", "tag", "documentType",
          "card", "paidWith", "returnState", "reimbursement", "business", "needsReview",
          "hasAttachment", "hasWarranty", "total", "tax", "date", "added", "payBy", "toPay", "custom"}
OPERATORS = {"contains", "doesNotContain", "is", "isNot", "isEmpty", "isNotEmpty", "greaterThan",
             "lessThan", "inRange", "before", "after", "inLast", "isTrue", "isFalse"}
KINDS = {"text", "number", "money", "date", "checkbox", "choice"}
PAYMENT_METHODS = {"cash", "card", "bankTransfer", "other", "unknown"}
RETURN_STATES = {"none", "deciding", "toReturn", "returned", "refunded"}


class Invalid(Exception):
    pass


def require(condition, what):
    if not condition:
        raise Invalid(what)


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def is_number(value):
    return is_int(value) or isinstance(value, decimal.Decimal)


def is_uuid(value):
    return isinstance(value, str) and UUID.match(value) is not None


def one_case(value, names, where):
    require(isinstance(value, dict) and len(value) == 1, where + ": not a one-key object")
    (name, payload), = value.items()
    require(name in names, where + ": unknown case " + name)
    require(isinstance(payload, dict), where + ": payload is not an object")
    return name, payload


def check_condition(value, where):
    require(isinstance(value, dict), where + ": condition is not an object")
    require(set(value) <= {"field", "op", "text", "number", "number2", "date", "date2", "days",
                           "reference", "customID", "customKind", "choice", "digits"},
            where + ": unknown condition key")
    require(value.get("field") in FIELDS, where + ": field")
    require(value.get("op") in OPERATORS, where + ": op")
    for key, check in (("text", lambda v: isinstance(v, str)), ("choice", lambda v: isinstance(v, str)),
                       ("number", is_number), ("number2", is_number), ("date", is_number),
                       ("date2", is_number), ("days", is_int), ("reference", is_uuid),
                       ("customID", is_uuid), ("customKind", lambda v: v in KINDS),
                       ("digits", lambda v: isinstance(v, list) and all(isinstance(d, str) for d in v))):
        if key in value:
            require(value[key] is not None and check(value[key]), where + ": " + key)


def check_token(value, where):
    names = TOKENS_V1 | EMPTY_TOKENS | UUID_TOKENS | {
        "quarter", "lastDays", "returnState", "merchant", "cardDigits", "condition", "anyOf", "receipts"}
    name, payload = one_case(value, names, where)
    if name in EMPTY_TOKENS:
        require(payload == {}, where + ": payload of " + name)
    elif name in ("month", "quarter"):
        require(set(payload) == {"year", name} and is_int(payload["year"]) and is_int(payload[name]),
                where + ": labels of " + name)
    else:
        require(set(payload) == {"_0"}, where + ": " + name + " holds more than _0")
        inner = payload["_0"]
        checks = {
            "year": is_int, "lastDays": is_int,
            "business": lambda v: isinstance(v, bool),
            "paymentMethod": lambda v: v in PAYMENT_METHODS,
            "returnState": lambda v: v in RETURN_STATES,
            "minimumTotal": is_number, "maximumTotal": is_number,
            "merchant": lambda v: isinstance(v, str),
            "cardDigits": lambda v: isinstance(v, list) and all(isinstance(d, str) for d in v),
            "receipts": lambda v: isinstance(v, list) and all(is_uuid(d) for d in v),
        }
        if name in UUID_TOKENS:
            require(is_uuid(inner), where + ": id of " + name)
        elif name == "condition":
            check_condition(inner, where)
        elif name == "anyOf":
            require(isinstance(inner, list), where + ": members of anyOf")
            for index, member in enumerate(inner):
                check_token(member, where + "." + str(index))
        else:
            require(checks[name](inner), where + ": payload of " + name)
    return name


def check_filter(document):
    require(isinstance(document, dict), "not an object")
    require(set(document) == {"version", "scope", "text", "tokens"}, "top-level keys")
    require(is_int(document["version"]), "version")
    require(isinstance(document["text"], str), "text")
    require(isinstance(document["tokens"], list), "tokens")
    scope, payload = one_case(document["scope"], SCOPES, "scope")
    if scope in SCOPES_WITH_ID:
        require(set(payload) == {"_0"} and is_uuid(payload["_0"]), "scope id")
    else:
        require(payload == {}, "scope payload")
    names = [check_token(token, "tokens." + str(i)) for i, token in enumerate(document["tokens"])]
    stamp = 1 if scope in SCOPES_V1 and all(name in TOKENS_V1 for name in names) else 2
    require(document["version"] == stamp, "version %d, expected %d" % (document["version"], stamp))


def canonical(text):
    return json.dumps(json.loads(text, parse_float=decimal.Decimal), sort_keys=True, default=repr)


def read_text(stream):
    header = stream.readline()
    if not header:
        return None
    return stream.read(int(header)).decode("utf-8")


def main():
    failures = []
    count = 0
    while True:
        written = read_text(sys.stdin.buffer)
        if written is None:
            break
        expected = read_text(sys.stdin.buffer)
        count += 1
        try:
            check_filter(json.loads(written, parse_float=decimal.Decimal))
            if expected:
                require(canonical(written) == canonical(expected), "differs from the expected document")
        except (Invalid, ValueError) as error:
            failures.append("%s\n  in %s" % (error, written))
    if failures or count == 0:
        sys.stderr.write("\n".join(failures) if failures else "no documents\n")
        sys.exit(3)
    print(count)


main()
