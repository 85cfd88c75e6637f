# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by bench/cli and bench/serve. make_abroad_set CSV_DIR OUT_DIR: the data set of CSV_DIR
# with destinations abroad as large as real rate files have them, as CSV in OUT_DIR: 2,000 Ziele
# ("20" to "2019", among them 44, 90, 905 and 1212) and 10,000 rows giving every tariff 80 of
# them, each tariff its own spread, so that each prefix has its own longest Ziel for a number.
make_abroad_set() {
    local csv_dir="$1" out="$2"
    mkdir -p "$out"
    cp "$csv_dir"/*.csv "$csv_dir/db.ini" "$out/"
    awk 'BEGIN {
        print "Ziel,Name"
        for (i = 0; i < 2000; i++) {
            z = 20 + i
            name = (z == 90) ? "Türkei" : (z == 905) ? "Türkei Mobilfunk" : "Ziel " z
            print z "," name
        }
    }' >"$out/Ziele.csv"
    awk -F, 'NR > 1 { ids[n++] = $1 }
    END {
        print "TarifID,Ziel"
        rows = 0
        for (t = 0; t < n && rows < 10000; t++)
            for (k = 0; k < 80 && rows < 10000; k++) {
                print ids[t] "," 20 + (t * 17 + k * 25) % 2000
                rows++
            }
    }' "$csv_dir/Tarife.csv" >"$out/TarifZiele.csv"
}
