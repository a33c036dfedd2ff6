"""Reads e-mail messages with Python's email package (policy.default) and
prints what a reader of them would see, as one JSON object keyed by file name.

For each message: subject, from, date (Unix seconds and the zone offset in
seconds, null for a zone-less date), the first HTML and plain-text bodies that
EmailMessage.get_body finds, and every file part (a leaf part that is marked
as an attachment, is named, or is not text), with its name and the SHA-256 of
its decoded bytes. Errors Python raises are reported in "errors".

Usage: email_reference.py FILE...
"""

import datetime
import email
import email.policy
import hashlib
import json
import os
import sys


def header_text(msg, name):
    value = msg[name]
    return None if value is None else str(value)


def date_of(msg, errors):
    value = msg["date"]
    if value is None:
        return None
    try:
        moment = value.datetime
    except Exception as error:  # noqa: BLE001 - reported, not hidden
        errors.append("date: %r" % error)
        return None
    if moment is None:
        return None
    offset = moment.utcoffset()
    if offset is None:
        # A zone-less date (-0000) names a time in UTC.
        moment = moment.replace(tzinfo=datetime.timezone.utc)
    return {
        "unix": moment.timestamp(),
        "offset": None if offset is None else int(offset.total_seconds()),
    }


def body_text(msg, subtype, errors):
    try:
        part = msg.get_body(preferencelist=(subtype,))
        if part is None:
            return None, None
        return part, part.get_content()
    except Exception as error:  # noqa: BLE001
        errors.append("%s: %r" % (subtype, error))
        return None, None


def files_of(msg, bodies, errors):
    files = []
    for part in msg.walk():
        if part.is_multipart() or part.get_content_maintype() in ("multipart", "message"):
            continue
        if any(part is body for body in bodies):
            continue
        try:
            name = part.get_filename()
        except Exception as error:  # noqa: BLE001
            errors.append("filename: %r" % error)
            name = None
        if not (part.is_attachment() or name is not None or part.get_content_maintype() != "text"):
            continue
        data = part.get_payload(decode=True) or b""
        files.append({"name": name, "sha256": hashlib.sha256(data).hexdigest()})
    return files


def read(path):
    with open(path, "rb") as file:
        msg = email.message_from_binary_file(file, policy=email.policy.default)
    errors = []
    html_part, html = body_text(msg, "html", errors)
    plain_part, plain = body_text(msg, "plain", errors)
    return {
        "subject": header_text(msg, "subject"),
        "from": header_text(msg, "from"),
        "date": date_of(msg, errors),
        "html": html,
        "plain": plain,
        "files": files_of(msg, [p for p in (html_part, plain_part) if p is not None], errors),
        "errors": errors,
    }


def main(paths):
    result = {os.path.basename(path): read(path) for path in paths}
    json.dump(result, sys.stdout, ensure_ascii=True, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main(sys.argv[1:])
