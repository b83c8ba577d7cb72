"""Writes flat OpenDocument spreadsheets (.fods) from plain Python tables.

A table is a list of rows; a row is a list of cells. A cell is None (blank), str, bool, int,
float, or one of the wrappers below. LibreOffice and Gnumeric turn the .fods files into the
.xlsx and .ods files that the tests and the example forms use.
"""
import datetime
from xml.sax.saxutils import escape, quoteattr


class Formula:
    """A formula with the result the writer stores for it."""

    def __init__(self, formula, result):
        self.formula = formula
        self.result = result


class Percent:
    def __init__(self, value):
        self.value = value


class Money:
    def __init__(self, value, currency="CZK"):
        self.value = value
        self.currency = currency


class Duration:
    """A length of time, stored with an elapsed-hours format."""

    def __init__(self, seconds):
        self.seconds = seconds


NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "of": "urn:oasis:names:tc:opendocument:xmlns:of:1.2",
}

STYLES = """
<office:automatic-styles>
 <number:date-style style:name="Ndate">
  <number:year number:style="long"/><number:text>-</number:text>
  <number:month number:style="long"/><number:text>-</number:text>
  <number:day number:style="long"/>
 </number:date-style>
 <number:date-style style:name="Ndatetime">
  <number:day number:style="long"/><number:text>.</number:text>
  <number:month number:style="long"/><number:text>.</number:text>
  <number:year number:style="long"/><number:text> </number:text>
  <number:hours number:style="long"/><number:text>:</number:text>
  <number:minutes number:style="long"/><number:text>:</number:text>
  <number:seconds number:style="long"/>
 </number:date-style>
 <number:time-style style:name="Ntime">
  <number:hours number:style="long"/><number:text>:</number:text>
  <number:minutes number:style="long"/><number:text>:</number:text>
  <number:seconds number:style="long"/>
 </number:time-style>
 <number:time-style style:name="Nelapsed" number:truncate-on-overflow="false">
  <number:hours/><number:text>:</number:text>
  <number:minutes number:style="long"/><number:text>:</number:text>
  <number:seconds number:style="long"/>
 </number:time-style>
 <number:percentage-style style:name="Npercent">
  <number:number number:decimal-places="1" number:min-integer-digits="1"/>
  <number:text>%</number:text>
 </number:percentage-style>
 <number:currency-style style:name="Nmoney">
  <number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/>
  <number:text> </number:text><number:currency-symbol>Kč</number:currency-symbol>
 </number:currency-style>
 <number:boolean-style style:name="Nbool"><number:boolean/></number:boolean-style>
 <style:style style:name="ceDate" style:family="table-cell" style:data-style-name="Ndate"/>
 <style:style style:name="ceDateTime" style:family="table-cell" style:data-style-name="Ndatetime"/>
 <style:style style:name="ceTime" style:family="table-cell" style:data-style-name="Ntime"/>
 <style:style style:name="ceElapsed" style:family="table-cell" style:data-style-name="Nelapsed"/>
 <style:style style:name="cePercent" style:family="table-cell" style:data-style-name="Npercent"/>
 <style:style style:name="ceMoney" style:family="table-cell" style:data-style-name="Nmoney"/>
 <style:style style:name="ceBool" style:family="table-cell" style:data-style-name="Nbool"/>
</office:automatic-styles>
"""


def _paragraphs(text):
    return "".join("<text:p>%s</text:p>" % escape(line) for line in text.split("\n"))


def _iso_duration(seconds):
    sign = "-" if seconds < 0 else ""
    seconds = abs(seconds)
    h, rest = divmod(seconds, 3600)
    m, s = divmod(rest, 60)
    return "%sPT%dH%02dM%02dS" % (sign, h, m, s)


def _cell(value):
    if value is None:
        return "<table:table-cell/>"
    formula = ""
    if isinstance(value, Formula):
        formula = " table:formula=%s" % quoteattr("of:" + value.formula)
        value = value.result
    if isinstance(value, bool):
        attrs = ('table:style-name="ceBool" office:value-type="boolean" '
                 'office:boolean-value="%s"' % ("true" if value else "false"))
        shown = "TRUE" if value else "FALSE"
    elif isinstance(value, (int, float)):
        attrs = 'office:value-type="float" office:value="%r"' % value
        shown = repr(value)
    elif isinstance(value, Percent):
        attrs = ('table:style-name="cePercent" office:value-type="percentage" '
                 'office:value="%r"' % value.value)
        shown = "%.1f%%" % (value.value * 100)
    elif isinstance(value, Money):
        attrs = ('table:style-name="ceMoney" office:value-type="currency" office:currency="%s" '
                 'office:value="%r"' % (value.currency, value.value))
        shown = "%.2f Kč" % value.value
    elif isinstance(value, datetime.datetime):
        attrs = ('table:style-name="ceDateTime" office:value-type="date" '
                 'office:date-value="%s"' % value.isoformat())
        shown = value.strftime("%d.%m.%Y %H:%M:%S")
    elif isinstance(value, datetime.date):
        attrs = ('table:style-name="ceDate" office:value-type="date" '
                 'office:date-value="%s"' % value.isoformat())
        shown = value.isoformat()
    elif isinstance(value, datetime.time):
        attrs = ('table:style-name="ceTime" office:value-type="time" office:time-value="PT%02dH%02dM%02dS"'
                 % (value.hour, value.minute, value.second))
        shown = value.strftime("%H:%M:%S")
    elif isinstance(value, Duration):
        attrs = ('table:style-name="ceElapsed" office:value-type="time" office:time-value="%s"'
                 % _iso_duration(value.seconds))
        shown = _iso_duration(value.seconds)
    else:
        attrs = 'office:value-type="string"'
        shown = value
    return "<table:table-cell %s%s>%s</table:table-cell>" % (attrs, formula, _paragraphs(shown))


def fods(sheets):
    """The text of a flat spreadsheet with the given sheets: a list of (name, rows)."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<office:document']
    for prefix, uri in NS.items():
        out.append(' xmlns:%s="%s"' % (prefix, uri))
    out.append(' office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">')
    out.append(STYLES)
    out.append("<office:body><office:spreadsheet>")
    for name, rows in sheets:
        out.append("<table:table table:name=%s>" % quoteattr(name))
        out.append('<table:table-column table:number-columns-repeated="3"/>')
        for row in rows:
            out.append("<table:table-row>%s</table:table-row>" % "".join(_cell(c) for c in row))
        if not rows:
            out.append("<table:table-row><table:table-cell/></table:table-row>")
        out.append("</table:table>")
    out.append("</office:spreadsheet></office:body></office:document>\n")
    return "".join(out)
