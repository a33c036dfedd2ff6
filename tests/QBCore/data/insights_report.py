#!/usr/bin/env python3
"""The yearly spending figures of a library store, computed straight from
its SQLite file, as a check of the program's own report.

    insights_report.py STORE TIMEZONE YEARS CURRENCIES

YEARS and CURRENCIES are comma-separated. Prints one JSON object of keyed
decimal texts (see InsightsReaderTests.cpp for the keys). Receipts in
Recently Deleted and those waiting in Needs Review are left out; a receipt
without a purchase date counts on the day it was added.
"""

import datetime
import decimal
import json
import sqlite3
import sys
import uuid
import zoneinfo

decimal.getcontext().prec = 80
D = decimal.Decimal

REFERENCE = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
METHODS = ["cash", "card", "bankTransfer", "other", "unknown"]
TAX_LINES = [
    "scheduleC.advertising", "scheduleC.carAndTruck", "scheduleC.commissionsAndFees",
    "scheduleC.contractLabor", "scheduleC.depletion", "scheduleC.depreciation",
    "scheduleC.employeeBenefits", "scheduleC.insurance", "scheduleC.mortgageInterest",
    "scheduleC.otherInterest", "scheduleC.legalAndProfessional", "scheduleC.office",
    "scheduleC.pensionAndProfitSharing", "scheduleC.rentVehiclesEquipment",
    "scheduleC.rentOtherProperty", "scheduleC.repairsAndMaintenance", "scheduleC.supplies",
    "scheduleC.taxesAndLicenses", "scheduleC.travel", "scheduleC.meals", "scheduleC.utilities",
    "scheduleC.wages", "scheduleC.other", "scheduleC.businessUseOfHome", "personal.medical",
]
FRACTION_DIGITS = {"JPY": 0, "KRW": 0, "KWD": 3, "BHD": 3}


def text(value):
    """Plain decimal text without exponent."""
    return format(D(value).normalize(), "f") if D(value) != 0 else "0"


def rounded(value, currency):
    digits = FRACTION_DIGITS.get(currency, 2)
    return value.quantize(D(1).scaleb(-digits), rounding=decimal.ROUND_HALF_UP)


def uuid_text(blob):
    return str(uuid.UUID(bytes=bytes(blob))).upper() if blob is not None else ""


def main():
    store, zone_name, years, currencies = sys.argv[1:5]
    zone = zoneinfo.ZoneInfo(zone_name)
    db = sqlite3.connect(f"file:{store}?mode=ro", uri=True)

    categories = {}
    for pk, cid, line, percent in db.execute(
            "SELECT Z_PK, ZID, ZTAXLINERAW, ZDEDUCTIBLEPERCENT FROM ZRECEIPTCATEGORY"):
        categories[pk] = (uuid_text(cid), line if line in TAX_LINES else None,
                          D(percent) if percent is not None else D(100))
    books = {pk: uuid_text(bid) for pk, bid in db.execute("SELECT Z_PK, ZID FROM ZBOOK")}

    receipts = []
    for (purchased, created, total, currency, method, business, review, category,
         book) in db.execute(
            "SELECT ZPURCHASEDATE, ZCREATEDAT, ZTOTAL, ZCURRENCYCODE, ZPAYMENTMETHODRAW, "
            "ZISBUSINESS, ZREVIEWSTATERAW, ZCATEGORY, ZBOOK FROM ZRECEIPT WHERE ZDELETEDAT IS NULL"):
        when = (REFERENCE + datetime.timedelta(seconds=purchased if purchased is not None else created)
                ).astimezone(zone)
        receipts.append({
            "year": when.year, "month": when.month, "dated": purchased is not None,
            "total": D(total), "currency": currency,
            "method": method if method in METHODS else "unknown",
            "business": bool(business), "review": review == 1,
            "category": categories.get(category), "book": books.get(book) if book is not None else None,
        })

    out = {}
    for currency in currencies.split(","):
        for year in (int(y) for y in years.split(",")):
            prefix = f"{currency}/{year}/"
            put = lambda key, value: out.__setitem__(prefix + key, value)
            mine = [r for r in receipts if r["currency"] == currency and r["year"] == year]
            before = [r for r in receipts if r["currency"] == currency and r["year"] == year - 1
                      and not r["review"]]
            counted = [r for r in mine if not r["review"]]
            put("total", text(sum((r["total"] for r in counted), D(0))))
            put("count", str(len(counted)))
            put("undated", str(sum(1 for r in counted if not r["dated"])))
            put("needsReview", str(sum(1 for r in mine if r["review"])))
            put("business", text(sum((r["total"] for r in counted if r["business"]), D(0))))
            others = {}
            for r in receipts:
                if r["year"] == year and r["currency"] != currency:
                    others[r["currency"]] = others.get(r["currency"], 0) + 1
            for code, count in others.items():
                put(f"other/{code}", str(count))
            for month in range(1, 13):
                put(f"month/{month}", text(sum((r["total"] for r in counted if r["month"] == month), D(0))))
                put(f"previous/{month}",
                    text(sum((r["total"] for r in before if r["month"] == month), D(0))))
            groups = {}
            for r in counted:
                for kind, key in (("category", r["category"][0] if r["category"] else ""),
                                  ("book", r["book"] or ""), ("method", r["method"])):
                    total, count = groups.get((kind, key), (D(0), 0))
                    groups[(kind, key)] = (total + r["total"], count + 1)
            for (kind, key), (total, count) in groups.items():
                put(f"{kind}/{key}/total", text(total))
                put(f"{kind}/{key}/count", str(count))

            lines = {}
            excluded = {"withoutLine": [0, D(0)], "personalInBusiness": [0, D(0)],
                        "businessInPersonal": [0, D(0)]}
            for r in counted:
                line = r["category"][1] if r["category"] else None
                if line is None:
                    if r["business"]:
                        excluded["withoutLine"][0] += 1
                        excluded["withoutLine"][1] += r["total"]
                    continue
                personal = line.startswith("personal.")
                if r["business"] and personal:
                    excluded["businessInPersonal"][0] += 1
                    excluded["businessInPersonal"][1] += r["total"]
                    continue
                if not r["business"] and not personal:
                    excluded["personalInBusiness"][0] += 1
                    excluded["personalInBusiness"][1] += r["total"]
                    continue
                percent = D(0) if personal else r["category"][2]
                entry = lines.setdefault(line, [0, D(0), D(0), set()])
                entry[0] += 1
                entry[1] += r["total"]
                entry[2] += r["total"] * percent / 100
                entry[3].add(percent)
            schedule_c = D(0)
            for line, (count, spent, deductible, percents) in lines.items():
                put(f"tax/{line}/count", str(count))
                put(f"tax/{line}/spent", text(rounded(spent, currency)))
                put(f"tax/{line}/deductible", text(rounded(deductible, currency)))
                personal = line.startswith("personal.")
                put(f"tax/{line}/percent",
                    text(next(iter(percents))) if len(percents) == 1 and not personal else "mixed")
                if not personal:
                    schedule_c += rounded(deductible, currency)
            put("tax/scheduleCTotal", text(schedule_c))
            for name, (count, total) in excluded.items():
                put(f"excluded/{name}/count", str(count))
                put(f"excluded/{name}/total", text(total))
    json.dump(out, sys.stdout, indent=0, sort_keys=True)


if __name__ == "__main__":
    main()
