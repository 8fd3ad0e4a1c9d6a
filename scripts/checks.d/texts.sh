#!/usr/bin/env bash
# Checks that every text key the program names literally has a German and an
# English text (non-empty Value) in resources/builtin/languages.xml, so that
# no caption shows a bare key.
#
# What counts as a key written literally:
#
# C++ sources (*.cpp, *.cc, *.h) below the program's folders: platform, core,
# framework, console, modules, shell, forms, app (a folder that does not
# exist yet is skipped; tests, benchmarks and fuzz targets are not searched).
#   1. A string literal made of two or more dotted words (letters, digits,
#      "_") whose first word is a key family:
#        MsgBox TaskItem TaskGroup MenuItem MenuPopup FormDef FormGroup
#        FormItem Language
#      e.g. "TaskItem.Range.Name", "MsgBox.KeyExists.Text".
#   2. A string literal made of two or more dotted words whose last word is a
#      kind of text:
#        Name Help Text Title ToolBarName FormatHelp Filter LoadFilter
#        SaveFilter DeleteItem
#      e.g. "AddressBookModule.Name", "AddressBookFileType.Filter".
#   A literal that only builds a key ("TaskItem." + id, className + ".Name")
#   begins or ends with a dot and is no key; nor is a file name such as
#   "FormGroup.png" (its last word a picture, document or project extension).
#   3. The first literal argument of MessageBox, PostMessageBox and
#      MessageBoxWithCaption is a message-box key K; it names the texts
#      "MsgBox.K.Text" and "MsgBox.K.Title".  The second literal argument of
#      MessageBoxWithCaption (the OK button's text) is a key itself.
#   A key of any other shape is caught by writing "// text key: KEY" in a
#   comment next to the code that uses it.
#
# resources/builtin/bundle.xml, where it names keys:
#   - ModuleDef: its Name, Help and ToolBarName attributes when present,
#     otherwise Class + ".Name", ".Help", ".ToolBarName";
#   - FormDef, FormGroup, FormItem with an Id: their Name and Help attributes
#     when present, otherwise "FormDef." (or "FormGroup.", "FormItem.") + Id
#     + ".Name" and ".Help", as the form windows and the task pane build
#     them (a group with Header="none" draws neither);
#   - TaskGroup with an Id: its Name, otherwise "TaskGroup." + Id + ".Name";
#     TaskItem with a TaskId outside the "Details" group (whose lines the
#     modules fill): its Name and Help, otherwise "TaskItem." + TaskId +
#     ".Name" and ".Help";
#   - MenuPopup: its Name; MenuItem with a TaskId: its Name when present,
#     otherwise "MenuItem." + TaskId + ".Name";
#   - every attribute Filter, LoadFilter or SaveFilter (file-dialog filters).
#
# A text may carry the letter mark of a menu entry or a button ("&Datei":
# Alt+D; "&&" is a plain "&"); the mark alone is no text. Every text of a
# menu (MenuPopup and MenuItem keys of the bundle) has exactly one letter mark
# in each language, before a letter or a digit.
#
# Prints every key without both texts, with the place that names it, every
# menu text without its one letter mark, and every key defined more than once
# (the program takes the first), and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/../.."

languages=resources/builtin/languages.xml
bundle=resources/builtin/bundle.xml
folders=()
for folder in platform core framework console modules shell forms app; do
  [ -d "$folder" ] && folders+=("$folder")
done

sources=()
if [ ${#folders[@]} -gt 0 ]; then
  while IFS= read -r -d '' file; do
    sources+=("$file")
  done < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' \) -print0 | sort -z)
fi

perl - "$languages" "$bundle" "${sources[@]}" <<'PERL'
use strict;
use warnings;

my ($languages, $bundle, @sources) = @ARGV;

sub slurp {
    my ($path) = @_;
    open(my $in, '<:raw', $path) or die "texts: cannot read $path: $!\n";
    local $/;
    my $text = <$in>;
    close($in);
    return $text;
}

# Key -> { de => 1, en => 1 } for every language with a non-empty text.
# A key defined twice is a fault of its own: the program takes the first
# definition, so the second one's wording never shows.
my %texts;
my $duplicates = 0;
my $table = slurp($languages);
while ($table =~ m{<MLString\s+Name="([^"]*)"\s*>(.*?)</MLString>}gs) {
    my ($key, $body) = ($1, $2);
    if (exists $texts{$key}) {
        ++$duplicates;
        print STDERR "texts: $key is defined more than once in $languages\n";
    }
    $texts{$key} //= {};
    while ($body =~ m{<String\b([^>]*)/?>}g) {
        my $attributes = $1;
        my ($lang) = $attributes =~ /\bLang="([^"]*)"/;
        my ($value) = $attributes =~ /\bValue="([^"]*)"/;
        next unless defined $lang && defined $value;
        (my $shown = $value) =~ s/&amp;(&amp;)?/$1 ? '&' : ''/ge;
        $texts{$key}{$lang} = $value if $shown ne '';
    }
}

# Key -> first place that names it; the menu texts among them.
my %wanted;
my %menus;
sub want {
    my ($key, $place) = @_;
    $wanted{$key} //= $place;
}

my $word = qr/[A-Za-z0-9_]+/;
my $families = qr/(?:MsgBox|TaskItem|TaskGroup|MenuItem|MenuPopup|FormDef|FormGroup|FormItem|Language)/;
# A literal ending in one of these is a file name, no key ("FormGroup.png").
my $files = qr/(?:png|bmp|jpg|ico|xml|pdf|html|ZuXML|ZuXLT)/;
my $kinds = qr/(?:Name|Help|Text|Title|ToolBarName|FormatHelp|Filter|LoadFilter|SaveFilter|DeleteItem)/;

for my $file (@sources) {
    my $line = 0;
    for my $text (split /\n/, slurp($file)) {
        ++$line;
        my $place = "$file:$line";
        while ($text =~ /"($word(?:\.$word)+)"/g) {
            my $literal = $1;
            next if $literal =~ /\.$files$/;
            want($literal, $place) if $literal =~ /^$families\./ || $literal =~ /\.$kinds$/;
        }
        while ($text =~ /\b(?:Post)?MessageBox(?:WithCaption)?\s*\(\s*"([^"]+)"/g) {
            want("MsgBox.$1.Text", $place);
            want("MsgBox.$1.Title", $place);
        }
        while ($text =~ /\bMessageBoxWithCaption\s*\(\s*"[^"]*"\s*,\s*"([^"]+)"/g) {
            want($1, $place);
        }
        while ($text =~ m{//.*\btext key:\s*(\S+)}g) {
            want($1, $place);
        }
    }
}

if (-f $bundle) {
    my $line = 0;
    my $inDetails = 0;
    for my $text (split /\n/, slurp($bundle)) {
        ++$line;
        my $place = "$bundle:$line";
        while ($text =~ m{<(/?)(ModuleDef|MenuPopup|MenuItem|FormDef|FormGroup|FormItem|TaskGroup|TaskItem)\b([^>]*)>}g) {
            my ($closing, $element, $attributes) = ($1, $2, $3);
            if ($closing) {
                $inDetails = 0 if $element eq 'TaskGroup';
                next;
            }
            my %a;
            $a{$1} = $2 while $attributes =~ /\b([A-Za-z]+)="([^"]*)"/g;
            if ($element eq 'FormGroup' && ($a{Header} // '') eq 'none') {
                # A group without header draws neither title nor help.
            } elsif ($element =~ /^Form(?:Def|Group|Item)$/ && defined $a{Id} && $a{Id} ne '') {
                # A form's caption, group titles and helps, and the help of
                # the focused field: the element's own key, else the one the
                # form windows build from its Id. An empty attribute names no
                # text: the caption stays empty.
                for my $kind (qw(Name Help)) {
                    next if defined $a{$kind} && $a{$kind} eq '';
                    want($a{$kind} // "$element.$a{Id}.$kind", $place);
                }
            } elsif ($element eq 'TaskGroup') {
                $inDetails = ($a{Id} // '') eq 'Details';
                $inDetails = 0 if $attributes =~ m{/\s*$};
                want($a{Name} // "TaskGroup.$a{Id}.Name", $place) if defined $a{Id} && $a{Id} ne '';
            } elsif ($element eq 'TaskItem' && !$inDetails && defined $a{TaskId} && $a{TaskId} ne '') {
                # The lines of the Details group get their texts from the
                # module; every other task shows its name and, hovered, its
                # help.
                for my $kind (qw(Name Help)) {
                    want($a{$kind} // "TaskItem.$a{TaskId}.$kind", $place);
                }
            } elsif ($element eq 'ModuleDef' && defined $a{Class}) {
                for my $kind (qw(Name Help ToolBarName)) {
                    want($a{$kind} // "$a{Class}.$kind", $place);
                }
            } elsif ($element eq 'MenuPopup' && defined $a{Name}) {
                want($a{Name}, $place);
                $menus{$a{Name}} //= $place;
            } elsif ($element eq 'MenuItem' && defined $a{TaskId} && $a{TaskId} ne '') {
                my $key = $a{Name} // "MenuItem.$a{TaskId}.Name";
                want($key, $place);
                $menus{$key} //= $place;
            }
        }
        while ($text =~ /\b(?:Filter|LoadFilter|SaveFilter)="([^"]+)"/g) {
            want($1, $place);
        }
    }
}

my $missing = 0;
for my $key (sort keys %wanted) {
    my @lacking = grep { !$texts{$key} || !$texts{$key}{$_} } qw(de en);
    next unless @lacking;
    ++$missing;
    print STDERR "texts: $key has no text in ", join(' and ', @lacking), " ($wanted{$key})\n";
}
my $unmarked = 0;
for my $key (sort keys %menus) {
    for my $lang (qw(de en)) {
        my $value = $texts{$key} && $texts{$key}{$lang};
        next unless $value;
        (my $marks = $value) =~ s/&amp;&amp;//g;
        my @marks = $marks =~ /&amp;(&#x[0-9a-fA-F]+;|.?)/g;
        next if @marks == 1 && $marks[0] =~ /^(?:[A-Za-z0-9]|&#x[0-9a-fA-F]+;)$/;
        ++$unmarked;
        print STDERR "texts: the menu text $key in $lang needs exactly one letter mark \"&\" before a letter ($menus{$key})\n";
    }
}
my $count = keys %wanted;
if ($duplicates) {
    print STDERR "texts: $duplicates keys are defined more than once in $languages\n";
    exit 1;
}
if ($unmarked) {
    print STDERR "texts: $unmarked menu texts lack their one letter mark in $languages\n";
    exit 1;
}
if ($missing) {
    print STDERR "texts: $missing of $count keys lack a German or an English text in $languages\n";
    exit 1;
}
print "texts: all $count keys named in the sources and the bundle have German and English texts\n";
PERL
