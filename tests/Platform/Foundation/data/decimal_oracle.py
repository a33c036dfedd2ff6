#!/usr/bin/env python3
"""Independent oracle for the decimal tests: reads lines "op a b" and writes
one result per line, computed by Python's decimal module with 38 digits of
precision and rounding half away from zero (ROUND_HALF_UP). Emin -91 puts the
smallest digit (Etiny = Emin - prec + 1) at 10^-128, so a tiny result is
rounded once at that digit, as the tested arithmetic does."""
import decimal
import sys

ctx = decimal.Context(prec=38, rounding=decimal.ROUND_HALF_UP,
                      Emax=999999, Emin=-91, traps=[])
decimal.setcontext(ctx)


def plain(d):
    if d.is_nan():
        return "NaN"
    if d.is_zero():
        return "0"
    return format(d.normalize(ctx), "f")


def main():
    out = []
    for line in open(sys.argv[1]):
        op, a, b = line.split()
        x = decimal.Decimal(a)
        if op == "add":
            r = ctx.add(x, decimal.Decimal(b))
        elif op == "sub":
            r = ctx.subtract(x, decimal.Decimal(b))
        elif op == "mul":
            r = ctx.multiply(x, decimal.Decimal(b))
        elif op == "div":
            r = ctx.divide(x, decimal.Decimal(b))
        elif op == "round":
            scale = int(b)
            if x.as_tuple().exponent >= -scale:
                r = x
            else:
                r = x.quantize(decimal.Decimal(1).scaleb(-scale), rounding=decimal.ROUND_HALF_UP)
        else:
            raise SystemExit("unknown op " + op)
        out.append(plain(r))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


main()
