#!/usr/bin/python3
"""Writes scanned-looking shop receipts for measuring text recognition.

Each receipt is printed as a thermal printer would (203 dpi, 576 or 384 dot
print width, hard-edged glyphs, bold and double-size header lines), then
degraded the way a photographed or scanned slip is: scaled, faded, unevenly
lit, tilted, creased, blurred, noisy and saved as JPEG.

    make-receipt-scans.py OUTPUT [--per-class N] [--seed S] [--classes en-good,el-poor]

For every scan OUTPUT/<class>/<name>.jpg, .txt (the printed rows, one per
line, as printed) and .json (merchant, date, total, currency, language,
region). The same seed gives the same files. Only Pillow and the Debian font
packages are used; nothing is downloaded.
"""

import argparse
import datetime
import io
import json
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

LANGUAGES = ["en", "el", "es", "fr"]
CONDITIONS = ["good", "poor", "photo"]
CLASSES = [f"{language}-{condition}" for language in LANGUAGES for condition in CONDITIONS]

# Monospace faces with Greek; regular and bold of each share the advance.
FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2",
             "/usr/share/fonts/truetype/freefont"]
FACES = [
    ("DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", 5),
    ("LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", 3),
    ("FreeMonoBold.ttf", "FreeMonoBold.ttf", 1),
]


def font_path(name):
    for folder in FONT_DIRS:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            return path
    raise SystemExit(f"font {name} not found: install fonts-dejavu-core, fonts-dejavu-extra, "
                     "fonts-liberation2 and fonts-freefont-ttf (deps/debian.txt)")


# ---------------------------------------------------------------- locales

class Locale:
    def __init__(self, language, region, country, currency, symbol, comma, symbol_after):
        self.language = language
        self.region = region
        self.country = country
        self.currency = currency
        self.symbol = symbol
        self.comma = comma
        self.symbol_after = symbol_after

    def money(self, cents, symbol=False):
        negative = cents < 0
        cents = abs(cents)
        whole, fraction = divmod(cents, 100)
        text = f"{whole:,}".replace(",", "." if self.comma else ",")
        text += ("," if self.comma else ".") + f"{fraction:02d}"
        if negative:
            text = "-" + text
        if symbol:
            text = f"{text} {self.symbol}" if self.symbol_after else f"{self.symbol}{text}"
        return text

    def number(self, value, places):
        text = f"{value:.{places}f}"
        return text.replace(".", ",") if self.comma else text


US = Locale("en", "US", "US", "USD", "$", False, False)
UK = Locale("en", "generic", "GB", "GBP", "£", False, False)
GR = Locale("el", "GR", "GR", "EUR", "€", True, True)
ES = Locale("es", "ES", "ES", "EUR", "€", True, True)
FR = Locale("fr", "generic", "FR", "EUR", "€", True, True)

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
SPANISH_MONTHS = ["ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"]


def date_text(rng, locale, day):
    d, m, y = day.day, day.month, day.year
    if locale is US:
        forms = [f"{m:02d}/{d:02d}/{y}", f"{m:02d}/{d:02d}/{y % 100:02d}", f"{MONTHS[m - 1]} {d:02d}, {y}",
                 f"{y}-{m:02d}-{d:02d}"]
        weights = [5, 2, 2, 1]
    elif locale is UK:
        forms = [f"{d:02d}/{m:02d}/{y}", f"{d:02d}/{m:02d}/{y % 100:02d}", f"{d:02d} {MONTHS[m - 1]} {y}",
                 f"{y}-{m:02d}-{d:02d}"]
        weights = [5, 2, 2, 1]
    elif locale is GR:
        forms = [f"{d:02d}/{m:02d}/{y}", f"{d:02d}-{m:02d}-{y}", f"{d:02d}.{m:02d}.{y}", f"{y}-{m:02d}-{d:02d}"]
        weights = [6, 2, 2, 1]
    elif locale is ES:
        forms = [f"{d:02d}/{m:02d}/{y}", f"{d:02d}-{m:02d}-{y}", f"{d:02d} {SPANISH_MONTHS[m - 1]} {y}",
                 f"{d:02d}/{m:02d}/{y % 100:02d}"]
        weights = [6, 2, 2, 1]
    else:
        forms = [f"{d:02d}/{m:02d}/{y}", f"{d:02d}.{m:02d}.{y}", f"{d:02d}/{m:02d}/{y % 100:02d}",
                 f"{y}-{m:02d}-{d:02d}"]
        weights = [6, 2, 2, 1]
    return rng.choices(forms, weights)[0]


def time_text(rng, locale, hour, minute):
    second = rng.randrange(60)
    if locale is US and rng.random() < 0.6:
        suffix = "AM" if hour < 12 else "PM"
        return f"{(hour - 1) % 12 + 1}:{minute:02d} {suffix}"
    if rng.random() < 0.4:
        return f"{hour:02d}:{minute:02d}:{second:02d}"
    return f"{hour:02d}:{minute:02d}"


# Shop names (trade name, legal name or None), streets and towns per country.
SHOPS = {
    "US": {
        "supermarket": ["FRESHWAY MARKET", "GREEN VALLEY FOODS", "HARBOR GROCERY", "SUNRISE SUPERMARKET",
                        "PRAIRIE FOOD MART", "MAPLE LEAF MARKET"],
        "cafe": ["BLUE DOOR COFFEE", "JAVA JUNCTION", "MORNING BREW CAFE", "BEAN & LEAF"],
        "fuel": ["QUICKFUEL #214", "SPEEDWAY GAS & GO", "EAGLE FUEL STOP", "MIDTOWN GAS"],
        "pharmacy": ["CARELINE PHARMACY", "MAIN STREET DRUG", "WELLSPRING PHARMACY"],
        "restaurant": ["THE COPPER KETTLE", "LUIGI'S TRATTORIA", "SMOKEHOUSE GRILL", "GOLDEN DRAGON"],
        "legal": ["{} INC", "{} LLC"],
        "streets": ["1250 MAIN ST", "48 OAK AVE", "2210 W BROADWAY", "735 ELM STREET", "91 LAKESHORE DR",
                    "4400 MARKET ST"],
        "towns": ["SPRINGFIELD, IL 62704", "PORTLAND, OR 97205", "AUSTIN, TX 78701", "DAYTON, OH 45402",
                  "MADISON, WI 53703"],
        "phone": lambda r: f"({r.randint(201, 989)}) {r.randint(200, 999)}-{r.randint(1000, 9999)}",
    },
    "GB": {
        "supermarket": ["HIGHFIELD FOODSTORE", "GREENS SUPERSTORE", "VILLAGE FRESH", "MARKETPLACE FOODS"],
        "cafe": ["THE RED KETTLE", "CORNER CUP CAFE", "BRIDGE STREET COFFEE", "PRIMROSE TEAROOM"],
        "fuel": ["NORTHWAY SERVICE STN", "MOORLAND FUELS", "ROADSIDE PETROL"],
        "pharmacy": ["PARKSIDE CHEMIST", "HIGH STREET PHARMACY", "WELLBEING CHEMISTS"],
        "restaurant": ["THE WHITE HART", "ROSE & CROWN", "SPICE GARDEN", "THE OLD FORGE"],
        "legal": ["{} LTD"],
        "streets": ["14 HIGH STREET", "221 LONDON ROAD", "7 MARKET SQUARE", "52 STATION ROAD", "3 CHURCH LANE"],
        "towns": ["LEEDS LS1 4AP", "BRISTOL BS1 5TR", "YORK YO1 7HH", "NORWICH NR2 1NS", "BATH BA1 1LZ"],
        "phone": lambda r: f"0{r.randint(113, 199)} {r.randint(100, 999)} {r.randint(1000, 9999)}",
    },
    "GR": {
        "supermarket": ["ΑΓΟΡΑ ΠΑΠΑΔΟΠΟΥΛΟΣ", "ΣΟΥΠΕΡ ΜΑΡΚΕΤ ΗΛΙΟΣ", "ΜΑΡΚΕΤ ΑΙΓΑΙΟ", "ΦΡΕΣΚΟ ΜΑΡΚΕΤ"],
        "cafe": ["ΚΑΦΕ ΠΛΑΤΑΝΟΣ", "ΚΑΦΕΤΕΡΙΑ ΑΘΗΝΑ", "ΑΡΤΟΠΟΙΕΙΟ ΓΕΩΡΓΙΟΥ", "ΚΑΦΕ ΛΙΜΑΝΙ"],
        "fuel": ["ΠΡΑΤΗΡΙΟ ΚΑΥΣΙΜΩΝ ΝΙΚΟΛΑΟΥ", "ΚΑΥΣΙΜΑ ΟΔΥΣΣΕΑΣ", "ΠΡΑΤΗΡΙΟ ΔΕΛΤΑ"],
        "pharmacy": ["ΦΑΡΜΑΚΕΙΟ ΚΩΝΣΤΑΝΤΙΝΙΔΗ", "ΦΑΡΜΑΚΕΙΟ ΑΛΕΞΙΟΥ", "ΦΑΡΜΑΚΕΙΟ ΥΓΕΙΑ"],
        "restaurant": ["ΤΑΒΕΡΝΑ Ο ΜΗΤΣΟΣ", "ΨΗΣΤΑΡΙΑ ΤΟ ΚΑΡΒΟΥΝΟ", "ΕΣΤΙΑΤΟΡΙΟ ΘΑΛΑΣΣΑ", "ΟΥΖΕΡΙ ΑΓΚΥΡΑ"],
        "legal": ["{} Α.Ε.", "{} Ο.Ε."],
        "streets": ["ΕΡΜΟΥ 45", "ΛΕΩΦ. ΚΗΦΙΣΙΑΣ 120", "ΠΑΤΗΣΙΩΝ 88", "ΤΣΙΜΙΣΚΗ 17", "ΑΓ. ΔΗΜΗΤΡΙΟΥ 9"],
        "towns": ["ΑΘΗΝΑ 10563", "ΘΕΣΣΑΛΟΝΙΚΗ 54624", "ΠΑΤΡΑ 26221", "ΗΡΑΚΛΕΙΟ 71202", "ΛΑΡΙΣΑ 41222"],
        "phone": lambda r: f"ΤΗΛ: 2{r.randint(10, 99)}{r.randint(1000000, 9999999)}",
    },
    "ES": {
        "supermarket": ["SUPERMERCADOS LA PLAZA", "ALIMENTACION GARCIA", "MERCADO DEL SOL", "SUPER AHORRO"],
        "cafe": ["CAFETERIA EL RINCON", "CAFE CENTRAL", "PANADERIA SAN JUAN", "BAR LA ESQUINA"],
        "fuel": ["ESTACION DE SERVICIO NORTE", "GASOLINERA LOS PINOS", "CARBURANTES DEL SUR"],
        "pharmacy": ["FARMACIA LOPEZ", "FARMACIA DEL CARMEN", "FARMACIA SANTA ANA"],
        "restaurant": ["RESTAURANTE CASA PEPE", "ASADOR EL FOGON", "TABERNA LA BODEGA", "MESON EL PUERTO"],
        "legal": ["{} S.L.", "{} S.A."],
        "streets": ["C/ MAYOR 23", "AVDA. DE LA CONSTITUCION 8", "C/ ALCALA 154", "PLAZA ESPAÑA 4",
                    "C/ SAN VICENTE 61"],
        "towns": ["28014 MADRID", "08002 BARCELONA", "46001 VALENCIA", "41004 SEVILLA", "29005 MALAGA"],
        "phone": lambda r: f"TEL: 9{r.randint(10, 99)} {r.randint(100, 999)} {r.randint(100, 999)}",
    },
    "FR": {
        "supermarket": ["SUPERMARCHE DU CENTRE", "MARCHE FRAIS", "EPICERIE DES HALLES", "PROXI MARCHE"],
        "cafe": ["CAFE DE LA GARE", "BOULANGERIE MARTIN", "LE PETIT CAFE", "BRASSERIE DU PORT"],
        "fuel": ["STATION SERVICE DU LAC", "RELAIS DES ROUTES", "CARBURANTS DU MIDI"],
        "pharmacy": ["PHARMACIE DU MARCHE", "PHARMACIE CENTRALE", "PHARMACIE DES ARCADES"],
        "restaurant": ["LE BISTROT GOURMAND", "AUBERGE DU MOULIN", "LA TABLE DE JEANNE", "CHEZ MARCEL"],
        "legal": ["{} SARL", "{} SAS"],
        "streets": ["12 RUE DE LA REPUBLIQUE", "45 AVENUE JEAN JAURES", "3 PLACE DU MARCHE",
                    "18 BD VICTOR HUGO", "7 RUE DES LILAS"],
        "towns": ["69002 LYON", "31000 TOULOUSE", "13001 MARSEILLE", "44000 NANTES", "67000 STRASBOURG"],
        "phone": lambda r: f"TEL {r.randint(1, 5):02d} {r.randint(10, 99)} {r.randint(10, 99)} "
                           f"{r.randint(10, 99)} {r.randint(10, 99)}",
    },
}

# Item names with a price range in cents.
ITEMS = {
    "en": {
        "supermarket": [("WHOLE MILK 1GAL", 289, 449), ("BANANAS", 59, 189), ("WHITE BREAD", 199, 349),
                        ("LARGE EGGS 12CT", 249, 599), ("CHEDDAR CHEESE", 399, 699), ("ORANGE JUICE", 329, 549),
                        ("GROUND BEEF", 549, 999), ("CHICKEN BREAST", 699, 1299), ("PASTA PENNE", 119, 249),
                        ("TOMATO SAUCE", 149, 329), ("APPLES GALA", 199, 449), ("YOGURT GREEK", 99, 179),
                        ("COFFEE GROUND", 599, 1099), ("BUTTER UNSALTED", 349, 599), ("RICE 2LB", 229, 399),
                        ("CEREAL OATS", 329, 549), ("TOILET TISSUE 12", 799, 1499), ("DISH SOAP", 249, 449),
                        ("POTATO CHIPS", 299, 499), ("SPARKLING WATER", 399, 649), ("CARROTS 2LB", 149, 249),
                        ("PEANUT BUTTER", 249, 449), ("FROZEN PIZZA", 499, 899), ("OLIVE OIL", 699, 1299)],
        "cafe": [("LATTE LARGE", 425, 575), ("CAPPUCCINO", 375, 495), ("ESPRESSO", 250, 325),
                 ("AMERICANO", 295, 395), ("BLUEBERRY MUFFIN", 295, 375), ("CROISSANT", 275, 395),
                 ("BAGEL CREAM CHEESE", 325, 450), ("HOT CHOCOLATE", 350, 450), ("ICED TEA", 275, 350),
                 ("TOASTED SANDWICH", 695, 950), ("CARROT CAKE", 395, 495), ("FLAT WHITE", 350, 450)],
        "pharmacy": [("IBUPROFEN 200MG 50CT", 599, 999), ("PARACETAMOL 500MG", 199, 499),
                     ("VITAMIN C 1000MG", 799, 1299), ("COUGH SYRUP", 699, 1099), ("BANDAGES ASSORTED", 349, 549),
                     ("HAND CREAM", 449, 799), ("TOOTHPASTE", 299, 549), ("ALLERGY RELIEF", 899, 1499),
                     ("SUNSCREEN SPF50", 999, 1499), ("THROAT LOZENGES", 349, 599), ("NASAL SPRAY", 699, 999)],
        "restaurant": [("CAESAR SALAD", 895, 1295), ("CHEESEBURGER", 1195, 1595), ("FISH & CHIPS", 1395, 1795),
                       ("RIBEYE STEAK", 2495, 3495), ("MARGHERITA PIZZA", 1195, 1595), ("PASTA CARBONARA", 1395, 1795),
                       ("HOUSE WINE GLASS", 795, 1095), ("DRAFT BEER", 595, 795), ("SODA", 250, 350),
                       ("CHOCOLATE CAKE", 695, 895), ("GARLIC BREAD", 495, 695), ("SOUP OF THE DAY", 595, 795)],
    },
    "el": {
        "supermarket": [("ΓΑΛΑ ΦΡΕΣΚΟ 1LT", 129, 189), ("ΨΩΜΙ ΤΟΣΤ", 149, 249), ("ΦΕΤΑ ΠΟΠ 400ΓΡ", 399, 599),
                        ("ΓΙΑΟΥΡΤΙ ΣΤΡΑΓΓΙΣΤΟ", 189, 299), ("ΕΛΑΙΟΛΑΔΟ 1LT", 799, 1199), ("ΜΑΚΑΡΟΝΙΑ ΝΟ10", 99, 179),
                        ("ΝΤΟΜΑΤΕΣ ΚΙΛΟ", 149, 299), ("ΜΠΑΝΑΝΕΣ", 129, 219), ("ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ", 249, 449),
                        ("ΑΥΓΑ 6ΤΕΜ", 219, 349), ("ΡΥΖΙ ΚΑΡΟΛΙΝΑ", 169, 259), ("ΧΥΜΟΣ ΠΟΡΤΟΚΑΛΙ", 189, 329),
                        ("ΚΟΤΟΠΟΥΛΟ ΦΙΛΕΤΟ", 699, 1099), ("ΝΕΡΟ 1,5LT", 39, 79), ("ΧΑΡΤΙ ΚΟΥΖΙΝΑΣ", 279, 449),
                        ("ΑΠΟΡΡΥΠΑΝΤΙΚΟ", 499, 899), ("ΜΗΛΑ ΚΙΛΟ", 159, 259), ("ΤΥΡΙ ΚΑΣΕΡΙ", 549, 849),
                        ("ΖΑΧΑΡΗ 1ΚΓ", 109, 169), ("ΦΑΣΟΛΙΑ ΓΙΓΑΝΤΕΣ", 299, 449)],
        "cafe": [("FREDDO ESPRESSO", 200, 350), ("CAPPUCCINO", 220, 380), ("ΕΛΛΗΝΙΚΟΣ ΚΑΦΕΣ", 150, 250),
                 ("ΤΥΡΟΠΙΤΑ", 180, 280), ("ΣΠΑΝΑΚΟΠΙΤΑ", 190, 290), ("ΚΟΥΛΟΥΡΙ", 60, 100),
                 ("ΦΡΑΠΕ", 180, 300), ("ΧΥΜΟΣ ΦΥΣΙΚΟΣ", 300, 450), ("ΚΡΟΥΑΣΑΝ", 150, 250), ("ΤΟΣΤ", 250, 380)],
        "pharmacy": [("DEPON 500MG", 250, 350), ("ΒΙΤΑΜΙΝΗ C 1000", 699, 1099), ("ΣΙΡΟΠΙ ΒΗΧΑ", 599, 899),
                     ("ΑΝΤΗΛΙΑΚΟ SPF50", 1299, 1899), ("ΟΔΟΝΤΟΚΡΕΜΑ", 299, 499), ("ΓΑΖΕΣ ΑΠΟΣΤΕΙΡΩΜΕΝΕΣ", 199, 349),
                     ("ΘΕΡΜΟΜΕΤΡΟ", 899, 1499), ("ΚΡΕΜΑ ΧΕΡΙΩΝ", 499, 799), ("ΠΑΣΤΙΛΙΕΣ ΛΑΙΜΟΥ", 399, 599)],
        "restaurant": [("ΧΩΡΙΑΤΙΚΗ ΣΑΛΑΤΑ", 750, 1050), ("ΜΟΥΣΑΚΑΣ", 900, 1300), ("ΣΟΥΒΛΑΚΙ ΧΟΙΡΙΝΟ", 250, 400),
                       ("ΜΠΡΙΖΟΛΑ ΜΟΣΧΑΡΙΣΙΑ", 1400, 2200), ("ΤΖΑΤΖΙΚΙ", 400, 550), ("ΠΑΤΑΤΕΣ ΤΗΓΑΝΗΤΕΣ", 350, 500),
                       ("ΚΡΑΣΙ ΧΥΜΑ 500ML", 600, 900), ("ΜΠΥΡΑ", 400, 600), ("ΝΕΡΟ", 100, 200),
                       ("ΚΑΛΑΜΑΡΑΚΙΑ", 900, 1300), ("ΓΕΜΙΣΤΑ", 800, 1100), ("ΓΑΛΑΚΤΟΜΠΟΥΡΕΚΟ", 450, 600)],
    },
    "es": {
        "supermarket": [("LECHE ENTERA 1L", 79, 129), ("PAN BARRA", 45, 95), ("HUEVOS L 12 UDS", 199, 329),
                        ("ACEITE OLIVA VIRGEN", 599, 999), ("TOMATE RAMA", 149, 289), ("PLATANO CANARIAS", 179, 299),
                        ("QUESO MANCHEGO", 499, 899), ("JAMON SERRANO", 299, 599), ("ARROZ REDONDO", 109, 199),
                        ("YOGUR NATURAL 4", 99, 189), ("CAFE MOLIDO", 249, 449), ("AGUA MINERAL 1,5L", 29, 69),
                        ("ZUMO NARANJA", 149, 279), ("DETERGENTE", 499, 899), ("PAPEL HIGIENICO", 299, 549),
                        ("POLLO ENTERO", 499, 799), ("MACARRONES", 79, 149), ("MANZANA GOLDEN", 159, 259),
                        ("CERVEZA PACK 6", 299, 549), ("GALLETAS MARIA", 99, 189)],
        "cafe": [("CAFE CON LECHE", 130, 200), ("CORTADO", 110, 170), ("CAFE SOLO", 100, 150),
                 ("TOSTADA TOMATE", 180, 280), ("CROISSANT", 150, 240), ("ZUMO NATURAL", 250, 380),
                 ("BOCADILLO JAMON", 350, 550), ("CHURROS", 200, 320), ("COLACAO", 160, 240), ("NAPOLITANA", 140, 220)],
        "pharmacy": [("IBUPROFENO 600MG", 250, 450), ("PARACETAMOL 1G", 150, 350), ("VITAMINA C", 699, 1099),
                     ("JARABE TOS", 599, 899), ("TIRITAS SURTIDAS", 299, 499), ("CREMA SOLAR SPF50", 1299, 1899),
                     ("PASTA DENTAL", 249, 449), ("SUERO FISIOLOGICO", 349, 599), ("CREMA MANOS", 499, 799)],
        "restaurant": [("ENSALADA MIXTA", 750, 1050), ("PAELLA VALENCIANA", 1400, 1900), ("GAZPACHO", 550, 750),
                       ("TORTILLA ESPAÑOLA", 650, 950), ("CROQUETAS CASERAS", 700, 950), ("SOLOMILLO", 1800, 2600),
                       ("VINO TINTO COPA", 300, 500), ("CAÑA CERVEZA", 200, 320), ("AGUA", 150, 250),
                       ("FLAN CASERO", 400, 550), ("PULPO A LA GALLEGA", 1400, 1900), ("PATATAS BRAVAS", 500, 700)],
    },
    "fr": {
        "supermarket": [("LAIT DEMI-ECREME 1L", 89, 139), ("BAGUETTE TRADITION", 95, 140), ("OEUFS FRAIS X12", 259, 399),
                        ("EMMENTAL RAPE", 199, 349), ("BEURRE DOUX 250G", 219, 339), ("YAOURT NATURE X4", 129, 219),
                        ("POMMES GOLDEN", 199, 349), ("TOMATES GRAPPE", 229, 399), ("CAFE MOULU", 349, 599),
                        ("PATES COQUILLETTES", 89, 169), ("JAMBON BLANC X4", 249, 399), ("EAU MINERALE 6X1,5L", 199, 349),
                        ("JUS D'ORANGE", 189, 319), ("LESSIVE LIQUIDE", 699, 1199), ("PAPIER TOILETTE", 349, 599),
                        ("POULET ROTI", 699, 999), ("HUILE D'OLIVE", 599, 999), ("CAMEMBERT", 199, 329),
                        ("CHOCOLAT NOIR", 159, 279), ("BISCUITS PETIT BEURRE", 129, 229)],
        "cafe": [("CAFE EXPRESS", 150, 250), ("CAFE CREME", 250, 380), ("CHOCOLAT CHAUD", 300, 450),
                 ("CROISSANT", 110, 160), ("PAIN AU CHOCOLAT", 120, 180), ("TARTINE BEURRE", 200, 320),
                 ("JUS D'ORANGE PRESSE", 350, 550), ("THE VERT", 280, 380), ("CROQUE MONSIEUR", 650, 950),
                 ("ECLAIR CAFE", 250, 380)],
        "pharmacy": [("DOLIPRANE 1000MG", 199, 299), ("IBUPROFENE 400MG", 249, 399), ("VITAMINE C 500", 599, 899),
                     ("SIROP TOUX", 599, 899), ("PANSEMENTS X20", 299, 499), ("CREME SOLAIRE SPF50", 1299, 1899),
                     ("DENTIFRICE", 249, 449), ("SERUM PHYSIOLOGIQUE", 349, 549), ("CREME MAINS", 499, 799)],
        "restaurant": [("SALADE NICOISE", 950, 1350), ("STEAK FRITES", 1600, 2200), ("SOUPE A L'OIGNON", 750, 950),
                       ("CONFIT DE CANARD", 1700, 2300), ("CROQUE MADAME", 1050, 1350), ("MOULES FRITES", 1500, 1900),
                       ("VIN ROUGE VERRE", 450, 750), ("DEMI PRESSION", 400, 600), ("CAFE", 200, 300),
                       ("CREME BRULEE", 650, 850), ("TARTE TATIN", 700, 900), ("CARAFE D'EAU", 0, 0)],
    },
}

FUEL = {
    "en": ["UNLEADED", "PREMIUM", "DIESEL", "UNLEADED 95", "SUPER UNLEADED"],
    "el": ["ΑΜΟΛΥΒΔΗ 95", "ΑΜΟΛΥΒΔΗ 100", "DIESEL", "ΠΕΤΡΕΛΑΙΟ ΚΙΝΗΣΗΣ"],
    "es": ["GASOLINA 95", "GASOLINA 98", "GASOLEO A", "DIESEL E+"],
    "fr": ["SP95-E10", "SP98", "GAZOLE", "SANS PLOMB 95"],
}

WORDS = {
    "en": dict(receipt=["SALES RECEIPT", "RECEIPT", "CUSTOMER COPY"], subtotal="SUBTOTAL", total=["TOTAL", "TOTAL",
               "AMOUNT DUE"], cash="CASH", change="CHANGE", card=["VISA", "MASTERCARD", "DEBIT CARD", "AMEX"],
               approved="APPROVED", auth="AUTH CODE", items="ITEMS", cashier="CASHIER", table="TABLE",
               server="SERVER", guests="GUESTS", tip="TIP", pump="PUMP", litres="L", store="STORE",
               footer=["THANK YOU FOR SHOPPING WITH US", "PLEASE KEEP YOUR RECEIPT", "HAVE A NICE DAY",
                       "RETURNS ACCEPTED WITH RECEIPT", "THANK YOU - COME AGAIN", "SEE YOU SOON"],
               rx="RX"),
    "el": dict(receipt=["ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΗΣ ΠΩΛΗΣΗΣ", "ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΗΣ", "ΝΟΜΙΜΗ ΑΠΟΔΕΙΞΗ"], subtotal="ΜΕΡΙΚΟ ΣΥΝΟΛΟ",
               total=["ΣΥΝΟΛΟ", "ΣΥΝΟΛΟ", "ΠΛΗΡΩΤΕΟ"], cash="ΜΕΤΡΗΤΑ", change="ΡΕΣΤΑ",
               card=["VISA", "MASTERCARD", "ΧΡΕΩΣΤΙΚΗ ΚΑΡΤΑ"], approved="ΕΓΚΡΙΘΗΚΕ", auth="ΚΩΔ. ΕΓΚΡΙΣΗΣ",
               items="ΕΙΔΗ", cashier="ΤΑΜΙΑΣ", table="ΤΡΑΠΕΖΙ", server="ΣΕΡΒΙΤΟΡΟΣ", guests="ΑΤΟΜΑ",
               tip="ΦΙΛΟΔΩΡΗΜΑ", pump="ΑΝΤΛΙΑ", litres="LT", store="ΚΑΤΑΣΤΗΜΑ",
               footer=["ΕΥΧΑΡΙΣΤΟΥΜΕ ΠΟΛΥ", "ΚΑΛΗ ΣΥΝΕΧΕΙΑ", "ΕΥΧΑΡΙΣΤΟΥΜΕ ΓΙΑ ΤΗΝ ΠΡΟΤΙΜΗΣΗ", "ΣΑΣ ΠΕΡΙΜΕΝΟΥΜΕ ΞΑΝΑ",
                       "ΦΥΛΑΞΤΕ ΤΗΝ ΑΠΟΔΕΙΞΗ"], rx="ΣΥΝΤΑΓΗ"),
    "es": dict(receipt=["FACTURA SIMPLIFICADA", "TICKET DE COMPRA", "FACTURA SIMPLIFICADA"], subtotal="SUBTOTAL",
               total=["TOTAL", "TOTAL A PAGAR", "IMPORTE TOTAL", "TOTAL"], cash="EFECTIVO", change="CAMBIO",
               card=["VISA", "MASTERCARD", "TARJETA DEBITO"], approved="OPERACION APROBADA", auth="AUT",
               items="ARTICULOS", cashier="CAJERO", table="MESA", server="CAMARERO", guests="COMENSALES",
               tip="PROPINA", pump="SURTIDOR", litres="L", store="TIENDA",
               footer=["GRACIAS POR SU VISITA", "GRACIAS POR SU COMPRA", "CONSERVE SU TICKET", "VUELVA PRONTO",
                       "NO SE ADMITEN DEVOLUCIONES SIN TICKET"], rx="RECETA"),
    "fr": dict(receipt=["TICKET DE CAISSE", "TICKET CLIENT", "FACTURE"], subtotal="SOUS-TOTAL",
               total=["TOTAL TTC", "TOTAL", "NET A PAYER", "TOTAL A PAYER"], cash="ESPECES", change="RENDU",
               card=["CB", "VISA", "MASTERCARD", "CARTE BANCAIRE"], approved="PAIEMENT ACCEPTE", auth="AUTO",
               items="ARTICLES", cashier="CAISSIER", table="TABLE", server="SERVEUR", guests="COUVERTS",
               tip="POURBOIRE", pump="POMPE", litres="L", store="MAGASIN",
               footer=["MERCI DE VOTRE VISITE", "A BIENTOT", "MERCI ET BONNE JOURNEE", "CONSERVEZ VOTRE TICKET",
                       "TICKET A CONSERVER"], rx="ORDONNANCE"),
}

# VAT rates (percent) per country: (rate, code).
RATES = {"GB": [(20, "A"), (0, "Z")], "GR": [(24, "Α"), (13, "Β"), (6, "Γ")], "ES": [(21, "A"), (10, "B"), (4, "C")],
         "FR": [(20, "C"), (5.5, "A"), (10, "B")], "US": []}


# ---------------------------------------------------------------- receipt text

class Receipt:
    """Rows as printed: (text, style, align) with style normal, bold, tall or big."""

    def __init__(self, cols):
        self.cols = cols
        self.rows = []
        # Columns kept free right of amounts for the VAT code of item rows.
        self.code_room = 0

    def add(self, text, style="normal", align="left"):
        width = self.cols // 2 if style == "big" else self.cols
        text = text[:width]
        self.rows.append((text, style, align))

    def pair(self, label, amount, style="normal", code=""):
        width = (self.cols // 2 if style == "big" else self.cols) - self.code_room
        amount = amount[:width - 3]
        room = width - len(amount) - 2
        label = label[:room]
        text = label + " " * (width - len(label) - len(amount)) + amount
        if code:
            text += " " + code
        self.rows.append((text, style, "left"))

    def columns(self, parts, ends, style="normal"):
        # Right-aligned columns ending at `ends` after a left one, at least two
        # spaces apart.
        text = parts[0]
        for part, end in zip(parts[1:], ends):
            text += " " * max(2, end - len(text) - len(part)) + part
        self.add(text, style)

    def rule(self, char="-"):
        self.rows.append((char * self.cols, "normal", "left"))

    def blank(self):
        self.rows.append(("", "normal", "left"))

    def transcript(self):
        return [text.strip() for text, _, _ in self.rows if text.strip()]


def split_vat(locale, rng, lines):
    """Per-rate (gross, net, vat) in cents from (gross, rate) lines."""
    table = {}
    for gross, rate in lines:
        table[rate] = table.get(rate, 0) + gross
    result = []
    for rate, gross in sorted(table.items(), key=lambda item: -item[0][0]):
        net = round(gross / (1 + rate[0] / 100))
        result.append((rate, gross, net, gross - net))
    return result


def rate_text(locale, rate):
    value = rate[0]
    text = f"{value:g}" if float(value).is_integer() else locale.number(value, 1)
    return text + "%"


def build(rng, language, layout, cols, day):
    locale = {"el": GR, "es": ES, "fr": FR}.get(language) or (US if rng.random() < 0.5 else UK)
    country = locale.country
    words = WORDS[language]
    shops = SHOPS[country]
    merchant = rng.choice(shops[layout])
    r = Receipt(cols)

    # Header: the trade name large, then legal name, address, phone, tax number.
    header_style = rng.choice(["big", "big", "tall", "bold"])
    if header_style == "big" and len(merchant) > cols // 2:
        header_style = "tall"
    r.add(merchant, header_style, "center")
    if rng.random() < 0.4 and "#" not in merchant:
        r.add(rng.choice(shops["legal"]).format(merchant), "normal", "center")
    r.add(rng.choice(shops["streets"]), "normal", "center")
    r.add(rng.choice(shops["towns"]), "normal", "center")
    if rng.random() < 0.8:
        r.add(shops["phone"](rng), "normal", "center")
    if country == "GR":
        r.add(f"ΑΦΜ: {rng.randint(10000000, 99999999):09d}  ΔΟΥ: {rng.choice(['Α ΑΘΗΝΩΝ', 'ΚΑΛΑΜΑΡΙΑΣ', 'ΠΑΤΡΩΝ'])}",
              "normal", "center")
    elif country == "ES":
        r.add(f"CIF: B{rng.randint(10000000, 99999999)}", "normal", "center")
    elif country == "FR":
        r.add(f"SIRET {rng.randint(100, 999)} {rng.randint(100, 999)} {rng.randint(100, 999)} "
              f"{rng.randint(10000, 99999)}", "normal", "center")
    elif country == "GB" and layout in ("supermarket", "fuel", "pharmacy"):
        r.add(f"VAT NO: GB {rng.randint(100, 999)} {rng.randint(1000, 9999)} {rng.randint(10, 99)}",
              "normal", "center")
    r.blank()
    if rng.random() < 0.6:
        r.add(rng.choice(words["receipt"]), "bold", "center")

    hour = rng.randint(7, 21)
    minute = rng.randrange(60)
    when = date_text(rng, locale, day)
    clock = time_text(rng, locale, hour, minute)
    number = f"{rng.randint(1, 9999):04d}"
    if layout == "restaurant":
        r.pair(f"{words['table']} {rng.randint(1, 40)}", f"{words['guests']} {rng.randint(1, 6)}")
        r.pair(f"{words['server']}: {rng.choice(['ANNA', 'MARK', 'ELENI', 'JUAN', 'CLAIRE', 'NIKOS', 'SAM'])}",
               f"#{number}")
    else:
        r.pair(f"{words['cashier']} {rng.randint(1, 12):02d}", f"#{number}")
    if rng.random() < 0.5:
        r.pair(when, clock)
    else:
        r.add(f"{when}  {clock}")
    r.rule(rng.choice("-=-"))

    rates = RATES[country]
    lines = []  # (gross cents, rate)
    count = {"supermarket": rng.randint(8, 22), "cafe": rng.randint(1, 5), "pharmacy": rng.randint(1, 5),
             "restaurant": rng.randint(3, 9), "fuel": 1}[layout]
    code_suffix = country in ("GB", "GR", "FR") and layout in ("supermarket", "pharmacy") and rng.random() < 0.7
    if layout == "fuel":
        product = rng.choice(FUEL[language])
        per_unit = rng.randint(1450, 2150) if country != "US" else rng.randint(3099, 4899)
        volume = rng.uniform(12, 60) if country != "US" else rng.uniform(5, 18)
        gross = round(per_unit * volume / 10)  # per_unit in thousandths
        rate = rates[0] if rates else None
        r.add(f"{words['pump']} {rng.randint(1, 12):02d}  {product}")
        unit = "G" if country == "US" else words["litres"]
        r.pair(f"{locale.number(volume, 2)} {unit} X {locale.number(per_unit / 1000, 3)}", locale.money(gross))
        lines.append((gross, rate))
    else:
        stock = [item for item in ITEMS[language][layout] if item[2] > 0]
        # Mostly different items, each at one price; now and then one twice.
        chosen = rng.sample(stock, min(count, len(stock)))
        chosen += [rng.choice(chosen) for _ in range(count - len(chosen))]
        prices = {}
        for name, low, high in chosen:
            price = rng.randint(low, high)
            prices.setdefault(name, price // 5 * 5 if layout in ("cafe", "restaurant") else price)
        multi_column = layout == "restaurant" and cols >= 42 and rng.random() < 0.5
        quantity_first = rng.random() < 0.5
        if code_suffix:
            r.code_room = 2
        for name, _, _ in chosen:
            price = prices[name]
            quantity = rng.choice([1] * 6 + [2, 2, 3, 4])
            gross = price * quantity
            rate = rates[0] if rates else None
            if rates and len(rates) > 1:
                if layout == "supermarket" and rng.random() < 0.6:
                    rate = rng.choice(rates[1:])
                elif layout in ("cafe", "restaurant") and country in ("ES", "FR", "GR"):
                    rate = rates[1]
                elif layout == "pharmacy" and country in ("ES", "GR") and rng.random() < 0.7:
                    rate = rates[-1]  # medicines at the lowest rate
            code = rate[1] if code_suffix and rate else ""
            if multi_column:
                label = f"{quantity} {name}"[:cols - 22]
                r.columns([label, locale.money(price), locale.money(gross)], [cols - 11, cols])
            elif quantity > 1 and quantity_first:
                r.add(f"{quantity} x {locale.money(price)}")
                r.pair(name, locale.money(gross), code=code)
            elif quantity > 1:
                r.pair(name, locale.money(gross), code=code)
                r.add(f"  {quantity} X {locale.money(price)}")
            else:
                r.pair(name, locale.money(price), code=code)
            lines.append((gross, rate))
        if layout == "pharmacy" and rng.random() < 0.4:
            r.add(f"{words['rx']} #{rng.randint(100000, 999999)}")

    gross = sum(line[0] for line in lines)
    r.rule()
    tip = 0
    total = gross
    if country == "US":
        tax_rate = rng.choice([6.0, 6.25, 7.0, 7.25, 8.25, 8.875]) if layout != "fuel" else 0
        tax = round(gross * tax_rate / 100)
        r.pair(words["subtotal"], locale.money(gross))
        if tax_rate:
            r.pair(f"SALES TAX {tax_rate:g}%" if rng.random() < 0.5 else f"TAX {tax_rate:g}%", locale.money(tax))
        total = gross + tax
    elif layout == "supermarket" and rng.random() < 0.5:
        r.pair(words["subtotal"], locale.money(gross))
    if layout == "restaurant" and rng.random() < 0.7:
        tip = round(total * rng.choice([0.1, 0.12, 0.15, 0.18, 0.2]) / 10) * 10
        if country == "US":
            r.pair(words["tip"], locale.money(tip))
    total += tip
    if country != "US" and tip:
        r.pair(words["tip"], locale.money(tip))
    if language == "en" and country == "US" and rng.random() < 0.3:
        label = "BALANCE DUE" if rng.random() < 0.5 else "TOTAL"
        label = "TOTAL" if layout == "restaurant" and tip else label
    else:
        label = rng.choice(words["total"])
    symbol = rng.random() < 0.6
    total_style = rng.choice(["bold", "tall", "normal", "big"])
    amount = locale.money(total, symbol)
    if total_style == "big" and len(label) + len(amount) + 2 > cols // 2:
        total_style = "tall"
    r.pair(label, amount, total_style)
    if layout == "supermarket" and rng.random() < 0.6:
        r.add(f"{words['items']}: {len(lines)}")

    # Payment.
    if rng.random() < 0.35 and layout != "fuel":
        tendered = max(total, ((total + 999) // 1000) * 1000 + rng.choice([0, 0, 1000, 2000]))
        r.pair(words["cash"], locale.money(tendered))
        r.pair(words["change"], locale.money(tendered - total))
    else:
        card = rng.choice(words["card"])
        r.pair(f"{card} ****{rng.randint(0, 9999):04d}", locale.money(total))
        if rng.random() < 0.6:
            r.add(f"{words['auth']}: {rng.randint(100000, 999999)}  {words['approved']}")

    # Tax table (prices include VAT outside the US).
    if rates and lines[0][1] is not None:
        r.rule()
        split = split_vat(locale, rng, [(line[0], line[1]) for line in lines])
        if country == "GR":
            r.columns(["ΦΠΑ%", "ΚΑΘ.ΑΞΙΑ", "ΦΠΑ"], [cols - 12, cols])
            for rate, _, net, vat in split:
                r.columns([f"ΦΠΑ {rate_text(locale, rate)}", locale.money(net), locale.money(vat)], [cols - 12, cols])
        elif country == "ES":
            r.columns(["IVA", "BASE", "CUOTA"], [cols - 11, cols])
            for rate, _, net, vat in split:
                r.columns([f"IVA {rate_text(locale, rate)}", locale.money(net), locale.money(vat)], [cols - 11, cols])
        elif country == "FR":
            r.columns(["TAUX", "HT", "TVA"], [cols - 11, cols])
            for rate, _, net, vat in split:
                r.columns([f"TVA {rate_text(locale, rate)}", locale.money(net), locale.money(vat)], [cols - 11, cols])
        else:
            r.columns(["VAT RATE", "NET", "VAT"], [cols - 11, cols])
            for rate, _, net, vat in split:
                r.columns([f"VAT {rate[1]} {rate_text(locale, rate)}", locale.money(net), locale.money(vat)],
                          [cols - 11, cols])
    r.blank()
    for line in rng.sample(words["footer"], rng.randint(1, 2)):
        r.add(line, "normal", "center")
    if rng.random() < 0.5:
        r.add(f"{rng.randint(1000, 9999)} {rng.randint(1000, 9999)} {rng.randint(1000, 9999)} "
              f"{rng.randint(1000, 9999)}", "normal", "center")
    facts = {"merchant": merchant, "date": day.isoformat(), "total": f"{total // 100}.{total % 100:02d}",
             "currency": locale.currency, "language": language, "region": locale.region}
    return r, facts


# ---------------------------------------------------------------- printing

class Printer:
    def __init__(self, face, em):
        self.regular = ImageFont.truetype(font_path(face[0]), em)
        self.bold = ImageFont.truetype(font_path(face[1]), em)
        self.advance = self.regular.getlength("M")
        ascent, descent = self.regular.getmetrics()
        self.line = ascent + descent + max(2, em // 6)
        self.ascent = ascent

    def cap_height(self):
        box = self.regular.getbbox("H")
        return box[3] - box[1]


def print_receipt(receipt, printer, print_dots, paper_dots, rng):
    """The ink mask (L, 255 ink) of the whole slip at printer resolution."""
    left = (paper_dots - print_dots) // 2
    top = rng.randint(40, 90)
    pieces = []
    height = top
    for text, style, align in receipt.rows:
        font = printer.bold if style in ("bold", "tall", "big") else printer.regular
        if not text.strip():
            height += printer.line
            continue
        if align == "center":
            width = receipt.cols // 2 if style == "big" else receipt.cols
            pad = (width - len(text)) // 2
            text = " " * pad + text
        line = Image.new("1", (int(printer.advance * len(text)) + 4, printer.line), 0)
        draw = ImageDraw.Draw(line)
        draw.fontmode = "1"  # hard-edged: whole dots only
        draw.text((0, 0), text, font=font, fill=1)
        if style == "tall":
            line = line.resize((line.width, line.height * 2), Image.NEAREST)
        elif style == "big":
            line = line.resize((line.width * 2, line.height * 2), Image.NEAREST)
        pieces.append((height, line))
        height += line.height
    height += rng.randint(60, 140)
    mask = Image.new("L", (paper_dots, height), 0)
    for y, line in pieces:
        mask.paste(255, (left, y), line.crop((0, 0, min(line.width, print_dots), line.height)))
    return mask


# ---------------------------------------------------------------- degrading

def gradient(size, angle, low, high):
    """A linear ramp from low to high (0..255) across `size` at `angle` degrees."""
    ramp = Image.linear_gradient("L").rotate(angle, resample=Image.BILINEAR, expand=False)
    ramp = ramp.crop((64, 64, 192, 192)).resize(size, Image.BILINEAR)
    return ramp.point(lambda v: int(low + (high - low) * v / 255))


def noise(rng, size, sigma):
    """Seeded noise around 128 (Pillow's own noise is not seeded): the sum of
    two uniform draws, about `sigma` levels of spread."""
    count = size[0] * size[1]
    a = Image.frombytes("L", size, rng.randbytes(count))
    b = Image.frombytes("L", size, rng.randbytes(count))
    spread = sigma / 104.0  # a sum of two uniform 0..255 has a deviation of about 104
    return ImageChops.add(a, b, 2.0, 0).point(lambda v: max(0, min(255, int(128 + (v * 2 - 255) * spread))))


def degrade(mask, rng, condition, width, scale):
    poor = condition == "poor"
    # Print head wear: a few columns print lighter along the whole slip.
    if rng.random() < (0.6 if poor else 0.25):
        streaks = Image.new("L", mask.size, 255)
        draw = ImageDraw.Draw(streaks)
        for _ in range(rng.randint(1, 4)):
            x = rng.randrange(mask.width)
            draw.rectangle((x, 0, x + rng.randint(0, 2), mask.height), fill=rng.randint(60, 200))
        mask = ImageChops.multiply(mask, streaks)
    # Fading: ink strength falls off across part of the slip.
    fade_low = rng.randint(90, 170) if poor else rng.randint(185, 235)
    fade = gradient(mask.size, rng.uniform(0, 360), fade_low, 255)
    mask = ImageChops.multiply(mask, fade)

    size = (max(1, round(mask.width * scale)), max(1, round(mask.height * scale)))
    mask = mask.resize(size, Image.LANCZOS if scale < 1 else Image.BICUBIC)

    paper_level = rng.randint(205, 235) if poor else rng.randint(225, 250)
    ink_level = rng.randint(60, 120) if poor else rng.randint(15, 60)
    paper = Image.new("L", size, paper_level)
    # Paper fibre: low-frequency blotches.
    blotch = noise(rng, (max(2, size[0] // 10), max(2, size[1] // 10)), 3.5 if poor else 2)
    blotch = blotch.resize(size, Image.BICUBIC)
    paper = ImageChops.add(paper, blotch, 1.0, -128)
    slip = Image.composite(Image.new("L", size, ink_level), paper, mask)

    # Crease: a shadow and a highlight along a line across the slip.
    if poor or rng.random() < 0.2:
        for _ in range(rng.randint(1, 2) if poor else 1):
            y = rng.uniform(0.15, 0.85) * size[1]
            slope = rng.uniform(-0.08, 0.08) * size[0]
            shade = Image.new("L", size, 255)
            draw = ImageDraw.Draw(shade)
            draw.line((0, y, size[0], y + slope), fill=rng.randint(150, 210) if poor else 215, width=rng.randint(4, 7))
            draw.line((0, y, size[0], y + slope), fill=rng.randint(120, 180) if poor else 190, width=rng.randint(1, 2))
            slip = ImageChops.multiply(slip, shade)
            light = Image.new("L", size, 0)
            draw = ImageDraw.Draw(light)
            draw.line((0, y + 4, size[0], y + slope + 4), fill=rng.randint(20, 50), width=rng.randint(3, 6))
            slip = ImageChops.add(slip, light)

    # The slip on its background, a little off-centre and tilted.
    margin_x = width - size[0]
    height = size[1] + rng.randint(20, 80)
    background = rng.randint(90, 170) if rng.random() < 0.5 else rng.randint(170, 215)
    canvas = Image.new("L", (width, height), background)
    canvas.paste(slip, (margin_x // 2 + rng.randint(-margin_x // 4, margin_x // 4 + 1) if margin_x > 4 else
                        max(0, margin_x // 2), rng.randint(5, 40)))
    angle = rng.uniform(-3, 3) if poor else rng.uniform(-1.5, 1.5)
    canvas = canvas.rotate(angle, resample=Image.BICUBIC, expand=False, fillcolor=background)

    # Uneven light: a ramp and a vignette.
    low = rng.randint(110, 170) if poor else rng.randint(200, 235)
    canvas = ImageChops.multiply(canvas, gradient(canvas.size, rng.uniform(0, 360), low, 255))
    vignette = Image.radial_gradient("L").resize(canvas.size, Image.BILINEAR)
    strength = rng.uniform(0.25, 0.5) if poor else rng.uniform(0.05, 0.2)
    vignette = vignette.point(lambda v: int(255 - strength * max(0, v - 90) * 1.5))
    canvas = ImageChops.multiply(canvas, vignette)

    canvas = canvas.filter(ImageFilter.GaussianBlur(rng.uniform(0.5, 0.9) if poor else rng.uniform(0.25, 0.6)))
    canvas = ImageChops.add(canvas, noise(rng, canvas.size, rng.uniform(6, 12) if poor else rng.uniform(2, 5)),
                            1.0, -128)

    # Scans come out slightly tinted.
    tint = (rng.randint(-2, 4), rng.randint(-2, 3), rng.randint(-8, 0))
    colour = Image.merge("RGB", [canvas.point(lambda v, t=t: max(0, min(255, v + t))) for t in tint])
    quality = rng.randint(60, 70) if poor else rng.randint(80, 90)
    out = io.BytesIO()
    colour.save(out, "JPEG", quality=quality)
    return out.getvalue()


# ---------------------------------------------------------------- driver

LAYOUTS = [("supermarket", 4), ("cafe", 2), ("fuel", 1), ("pharmacy", 1), ("restaurant", 2)]


PAPERS = [(384, 464, [32, 32, 42]), (576, 640, [42, 48, 48, 56, 64])]
_printers = {}


def printer_for(face, print_dots, cols):
    key = (face, print_dots, cols)
    if key not in _printers:
        em = max(8, int(print_dots / cols / 0.6))
        printer = Printer(face, em)
        while printer.advance * cols > print_dots and em > 8:
            em -= 1
            printer = Printer(face, em)
        _printers[key] = printer
    return _printers[key]


def make_scan(seed_text, language, condition):
    rng = random.Random(seed_text)
    layout = rng.choices([name for name, _ in LAYOUTS], [weight for _, weight in LAYOUTS])[0]
    face = rng.choices(FACES, [weight for _, _, weight in FACES])[0]
    # Output width and body cap height first; the paper and print font follow
    # so that the slip fills half to all of the frame (it lies on a scanner
    # bed or a table).
    if condition == "photo":
        # A phone photo: the slip large in a 2,000-pixel frame, mildly worn.
        width = rng.randint(1800, 2400)
        target_cap = rng.uniform(26, 48)
    else:
        width = rng.randint(440, 650) if condition == "poor" else rng.randint(800, 1000)
        target_cap = rng.uniform(8, 12) if rng.random() < 0.85 else rng.uniform(12.5, 16)
    options = []
    for print_dots, paper_dots, columns in PAPERS:
        for cols in sorted(set(columns)):
            printer = printer_for(face, print_dots, cols)
            fill = paper_dots * target_cap / printer.cap_height() / width
            options.append((print_dots, paper_dots, cols, printer, fill))
    fitting = [option for option in options if 0.5 <= option[4] <= 0.97]
    if fitting:
        print_dots, paper_dots, cols, printer, fill = rng.choice(fitting)
        scale = target_cap / printer.cap_height()
    else:
        print_dots, paper_dots, cols, printer, fill = min(options, key=lambda option: abs(option[4] - 0.8))
        scale = min(max(fill, 0.5), 0.97) * width / paper_dots
    day = datetime.date(2023, 1, 1) + datetime.timedelta(days=rng.randrange(0, 1400))
    receipt, facts = build(rng, language, layout, cols, day)
    mask = print_receipt(receipt, printer, print_dots, paper_dots, rng)
    jpeg = degrade(mask, rng, condition, width, scale)
    return jpeg, receipt.transcript(), facts, layout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--per-class", type=int, default=25)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--classes", default=",".join(CLASSES),
                        help="comma-separated classes to write (default: all)")
    args = parser.parse_args()
    classes = [name for name in args.classes.split(",") if name]
    for name in classes:
        if name not in CLASSES:
            parser.error(f"unknown class {name}; known: {', '.join(CLASSES)}")
    if args.per_class < 1:
        parser.error("--per-class must be at least 1")

    for name in classes:
        language, condition = name.split("-")
        folder = os.path.join(args.output, name)
        os.makedirs(folder, exist_ok=True)
        for index in range(args.per_class):
            jpeg, transcript, facts, layout = make_scan(f"{args.seed}/{name}/{index}", language, condition)
            stem = os.path.join(folder, f"{name}-{index + 1:03d}-{layout}")
            with open(stem + ".jpg", "wb") as f:
                f.write(jpeg)
            with open(stem + ".txt", "w", encoding="utf-8") as f:
                f.write("\n".join(transcript) + "\n")
            with open(stem + ".json", "w", encoding="utf-8") as f:
                json.dump(facts, f, ensure_ascii=False, indent=1)
                f.write("\n")
        print(f"{name}: {args.per_class} scans", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
