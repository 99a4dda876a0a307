/*
 * Turns the key of a phone number's area or calling code into heading text, and tells how many
 * leading digits of an international number are its calling code. The constant arrays hold the raw
 * data, and three accessors each turn one of them into a hash or set on first use and then hand
 * out the same object by const reference. label() picks the table by the leading "+" of the key,
 * while callingCodeLength() consults only the two-digit set. The built tables are never modified
 * afterwards, so lookups need no order of calls and no locking.
 */
#include "SolContactsKit/Model/AreaCodes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace sol {
namespace {

// One row per place, with its codes packed into a single string that northAmerica() splits, so a
// place with many codes is still named once.
struct PlaceCodes
{
    // An empty region makes label() leave the region out, as for the toll-free row.
    const char* region;
    const char* place;
    // Codes separated by exactly one space, with none at either end: the split keeps empty parts,
    // so a stray space would add an empty key to the table. A row written as two adjacent literals
    // needs the space at the end of the first, or the last code of one and the first of the next
    // would run together.
    const char* codes;
};

// North American area codes by region and place. The region of a state is its
// Census Bureau region.
const PlaceCodes kNorthAmerica[] = {
    {"Northeast", "Connecticut", "203 475 860 959"},
    {"Northeast", "Maine", "207"},
    {"Northeast", "Massachusetts", "339 351 413 508 617 774 781 857 978"},
    {"Northeast", "New Hampshire", "603"},
    {"Northeast", "New Jersey", "201 551 609 640 732 848 856 862 908 973"},
    {"Northeast", "New York", "212 315 329 332 347 363 516 518 585 607 631 646 680 716 718 845 914 917 929 934"},
    {"Northeast", "Pennsylvania", "215 223 267 272 412 445 484 570 582 610 717 724 814 835 878"},
    {"Northeast", "Rhode Island", "401"},
    {"Northeast", "Vermont", "802"},
    {"Midwest", "Illinois", "217 224 309 312 331 447 464 618 630 708 730 773 779 815 847 861 872"},
    {"Midwest", "Indiana", "219 260 317 463 574 765 812 930"},
    {"Midwest", "Iowa", "319 515 563 641 712"},
    {"Midwest", "Kansas", "316 620 785 913"},
    {"Midwest", "Michigan", "231 248 269 313 517 586 616 679 734 810 906 947 989"},
    {"Midwest", "Minnesota", "218 320 507 612 651 763 952"},
    {"Midwest", "Missouri", "235 314 417 557 573 636 660 816"},
    {"Midwest", "Nebraska", "308 402 531"},
    {"Midwest", "North Dakota", "701"},
    {"Midwest", "Ohio", "216 220 234 283 326 330 380 419 436 440 513 567 614 740 937"},
    {"Midwest", "South Dakota", "605"},
    {"Midwest", "Wisconsin", "262 274 353 414 534 608 715 920"},
    {"South", "Alabama", "205 251 256 334 483 659 938"},
    {"South", "Arkansas", "327 479 501 870"},
    {"South", "Delaware", "302"},
    {"South", "Florida", "239 305 321 324 352 386 407 448 561 645 656 689 727 754 772 786 813 850 863 904 941 954"},
    {"South", "Georgia", "229 404 470 478 678 706 762 770 912"},
    {"South", "Kentucky", "270 364 502 606 859"},
    {"South", "Louisiana", "225 318 337 504 985"},
    {"South", "Maryland", "227 240 301 410 443 667"},
    {"South", "Mississippi", "228 601 662 769"},
    {"South", "North Carolina", "252 336 704 743 828 910 919 980 984"},
    {"South", "Oklahoma", "405 539 572 580 918"},
    {"South", "South Carolina", "803 839 843 854 864"},
    {"South", "Tennessee", "423 615 629 731 865 901 931"},
    {"South", "Texas",
     "210 214 254 281 325 346 361 409 430 432 469 512 682 713 726 737 806 817 830 832 903 915 "
     "936 940 945 956 972 979"},
    {"South", "Virginia", "276 434 540 571 686 703 757 804"},
    {"South", "Washington DC", "202 771"},
    {"South", "West Virginia", "304 681"},
    {"West", "Alaska", "907"},
    {"West", "Arizona", "480 520 602 623 928"},
    {"West", "California",
     "209 213 279 310 323 341 350 369 408 415 424 442 510 530 559 562 619 626 628 650 657 661 "
     "669 707 714 738 747 760 805 818 820 831 840 858 909 916 925 949 951"},
    {"West", "Colorado", "303 719 720 970 983"},
    {"West", "Hawaii", "808"},
    {"West", "Idaho", "208 986"},
    {"West", "Montana", "406"},
    {"West", "Nevada", "702 725 775"},
    {"West", "New Mexico", "505 575"},
    {"West", "Oregon", "458 503 541 971"},
    {"West", "Utah", "385 435 801"},
    {"West", "Washington", "206 253 360 425 509 564"},
    {"West", "Wyoming", "307"},
    {"US Territory", "American Samoa", "684"},
    {"US Territory", "Guam", "671"},
    {"US Territory", "Northern Mariana Islands", "670"},
    {"US Territory", "Puerto Rico", "787 939"},
    {"US Territory", "US Virgin Islands", "340"},
    {"Canada", "Alberta", "368 403 587 780 825"},
    {"Canada", "British Columbia", "236 250 257 604 672 778"},
    {"Canada", "Manitoba", "204 431 584"},
    {"Canada", "New Brunswick", "428 506"},
    {"Canada", "Newfoundland", "709"},
    {"Canada", "Nova Scotia / PEI", "782 902"},
    {"Canada", "Ontario", "226 249 289 343 365 382 416 437 519 548 613 647 683 705 742 753 807 905 942"},
    {"Canada", "Quebec", "263 354 367 418 438 450 468 514 579 581 819 873"},
    {"Canada", "Saskatchewan", "306 474 639"},
    {"Canada", "Yukon / NWT / Nunavut", "867"},
    {"Caribbean", "Anguilla", "264"},
    {"Caribbean", "Antigua", "268"},
    {"Caribbean", "Bahamas", "242"},
    {"Caribbean", "Barbados", "246"},
    {"Caribbean", "British Virgin Islands", "284"},
    {"Caribbean", "Cayman Islands", "345"},
    {"Caribbean", "Dominica", "767"},
    {"Caribbean", "Dominican Republic", "809 829 849"},
    {"Caribbean", "Grenada", "473"},
    {"Caribbean", "Jamaica", "658 876"},
    {"Caribbean", "Montserrat", "664"},
    {"Caribbean", "Sint Maarten", "721"},
    {"Caribbean", "St. Kitts and Nevis", "869"},
    {"Caribbean", "St. Lucia", "758"},
    {"Caribbean", "St. Vincent", "784"},
    {"Caribbean", "Trinidad and Tobago", "868"},
    {"Caribbean", "Turks and Caicos", "649"},
    {"Atlantic", "Bermuda", "441"},
    {"", "Toll-free", "800 833 844 855 866 877 888"},
};

// Keyed by the digits alone, without "+", because label() strips the sign before it looks here. A
// calling code that is absent still works: its key is shown as it is.
const std::pair<const char*, const char*> kCountries[] = {
    {"1", "North America"},
    {"7", "Russia / Kazakhstan"},
    {"20", "Egypt"},
    {"27", "South Africa"},
    {"30", "Greece"},
    {"31", "Netherlands"},
    {"32", "Belgium"},
    {"33", "France"},
    {"34", "Spain"},
    {"36", "Hungary"},
    {"39", "Italy"},
    {"40", "Romania"},
    {"41", "Switzerland"},
    {"43", "Austria"},
    {"44", "United Kingdom"},
    {"45", "Denmark"},
    {"46", "Sweden"},
    {"47", "Norway"},
    {"48", "Poland"},
    {"49", "Germany"},
    {"51", "Peru"},
    {"52", "Mexico"},
    {"53", "Cuba"},
    {"54", "Argentina"},
    {"55", "Brazil"},
    {"56", "Chile"},
    {"57", "Colombia"},
    {"58", "Venezuela"},
    {"60", "Malaysia"},
    {"61", "Australia"},
    {"62", "Indonesia"},
    {"63", "Philippines"},
    {"64", "New Zealand"},
    {"65", "Singapore"},
    {"66", "Thailand"},
    {"81", "Japan"},
    {"82", "South Korea"},
    {"84", "Vietnam"},
    {"86", "China"},
    {"90", "Turkey"},
    {"91", "India"},
    {"92", "Pakistan"},
    {"93", "Afghanistan"},
    {"94", "Sri Lanka"},
    {"95", "Myanmar"},
    {"98", "Iran"},
    {"212", "Morocco"},
    {"234", "Nigeria"},
    {"254", "Kenya"},
    {"351", "Portugal"},
    {"352", "Luxembourg"},
    {"353", "Ireland"},
    {"354", "Iceland"},
    {"356", "Malta"},
    {"357", "Cyprus"},
    {"358", "Finland"},
    {"359", "Bulgaria"},
    {"370", "Lithuania"},
    {"371", "Latvia"},
    {"372", "Estonia"},
    {"380", "Ukraine"},
    {"381", "Serbia"},
    {"385", "Croatia"},
    {"386", "Slovenia"},
    {"420", "Czechia"},
    {"421", "Slovakia"},
    {"502", "Guatemala"},
    {"503", "El Salvador"},
    {"504", "Honduras"},
    {"505", "Nicaragua"},
    {"506", "Costa Rica"},
    {"507", "Panama"},
    {"591", "Bolivia"},
    {"593", "Ecuador"},
    {"595", "Paraguay"},
    {"598", "Uruguay"},
    {"852", "Hong Kong"},
    {"853", "Macau"},
    {"855", "Cambodia"},
    {"880", "Bangladesh"},
    {"886", "Taiwan"},
    {"960", "Maldives"},
    {"961", "Lebanon"},
    {"962", "Jordan"},
    {"965", "Kuwait"},
    {"966", "Saudi Arabia"},
    {"971", "United Arab Emirates"},
    {"972", "Israel"},
    {"973", "Bahrain"},
    {"974", "Qatar"},
    {"977", "Nepal"},
};

// No longer calling code may begin with one of these, since callingCodeLength() tests two digits
// before it settles for three. Were "35" added here, "353" for Ireland would be cut to "35".
const char* const kTwoDigitCallingCodes[] = {
    "20", "27", "30", "31", "32", "33", "34", "36", "39", "40", "41", "43", "44", "45", "46",
    "47", "48", "49", "51", "52", "53", "54", "55", "56", "57", "58", "60", "61", "62", "63",
    "64", "65", "66", "81", "82", "84", "86", "90", "91", "92", "93", "94", "95", "98",
};

// A middle dot with a space on each side, put between the parts of every heading that label()
// composes.
const QString kSeparator = QStringLiteral(" \u00B7 ");

} // namespace

// Flattens the rows to one entry per code: the Connecticut row becomes four entries, 203, 475, 860
// and 959, each with the same place and region.
const QHash<QString, AreaCodes::Place>& AreaCodes::northAmerica()
{
    // The initialiser runs once, on the first call, and C++ makes concurrent first calls wait for
    // it. The reference returned stays valid until the program's statics are destroyed.
    static const QHash<QString, Place> table = [] {
        std::vector<std::pair<QString, Place>> entries;
        for (const PlaceCodes& row : kNorthAmerica) {
            const Place place{QString::fromUtf8(row.place), QString::fromUtf8(row.region)};
            for (const QString& code : QString::fromLatin1(row.codes).split(QLatin1Char(' ')))
                entries.emplace_back(code, place);
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QHash<QString, Place> map;
        map.reserve(qsizetype(entries.size()));
        // Inserting a key that is already there replaces its value, so a code must stand in one
        // row only to keep a definite place.
        for (auto& [code, place] : entries)
            map.insert(code, place);
        return map;
    }();
    return table;
}

const QHash<QString, QString>& AreaCodes::countries()
{
    // Built once on first use, like the area-code table; codes are plain digits, while names are
    // read as UTF-8 and so may hold accented letters.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> map;
        map.reserve(std::size(kCountries));
        for (const auto& [code, name] : kCountries)
            map.insert(QString::fromLatin1(code), QString::fromUtf8(name));
        return map;
    }();
    return table;
}

const QSet<QString>& AreaCodes::twoDigitCallingCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> set;
        for (const char* code : kTwoDigitCallingCodes)
            set.insert(QString::fromLatin1(code));
        return set;
    }();
    return codes;
}

// Looks at the leading digits only and does not check that the number is complete or its code
// assigned. "442071234567" gives 2 because "44" is in the set; "353861234567" gives 3 because "35"
// is not.
int AreaCodes::callingCodeLength(const QString& digits)
{
    if (digits.isEmpty())
        return 0;
    if (digits.startsWith(QLatin1Char('1')) || digits.startsWith(QLatin1Char('7')))
        return 1;
    // left(2) returns the whole text when it is shorter, so a lone "4" matches nothing here and
    // falls through to 3.
    if (twoDigitCallingCodes().contains(digits.left(2)))
        return 2;
    // Also the answer for unknown codes, and it can exceed the length of a short text, so a caller
    // must not index by it unchecked.
    return 3;
}

// The "+" has to decide the table, because the same digits can occur in both: "212" is New York,
// while "+212" is Morocco.
QString AreaCodes::label(const QString& key)
{
    if (key.startsWith(QLatin1Char('+'))) {
        // A key of just "+" leaves an empty string, which is not in the table, so "+" comes back
        // unchanged.
        const auto it = countries().constFind(key.mid(1));
        // Comparing with constEnd() from a second call is valid because countries() returns the
        // same object each time.
        return it == countries().constEnd() ? key : key + kSeparator + *it;
    }
    const auto it = northAmerica().constFind(key);
    if (it == northAmerica().constEnd())
        return key;
    // Without this case a toll-free heading would end in a dangling separator.
    if (it->region.isEmpty())
        return key + kSeparator + it->place;
    return key + kSeparator + it->place + kSeparator + it->region;
}

} // namespace sol
