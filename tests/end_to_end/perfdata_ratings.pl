#!/usr/bin/perl
# usage: perfdata_ratings.pl OUTPUT_FILE [LABEL=VALUE]...
#
# Reads a monitoring plugin's output from OUTPUT_FILE and parses the
# performance data of its first line with Monitoring::Plugin, as graphing
# add-ons and checks of checks do. Prints one line per item parsed:
#   item LABEL VALUE UOM MAX STATE
# where MAX is the item's maximum ('' when it has none) and STATE (0 OK,
# 1 WARNING, 2 CRITICAL) is what the item's own thresholds make of its
# value; then, for each LABEL=VALUE argument, what the thresholds of the
# item LABEL make of VALUE:
#   rate LABEL VALUE STATE
# Fields are separated by tabs. Exits 1 when an argument names no item.
use strict;
use warnings;
use Monitoring::Plugin::Performance use_die => 1;

my $file = shift @ARGV;
open(my $output, '<', $file) or die "$file: $!\n";
my $line = <$output>;
defined $line or die "no output\n";
chomp $line;
my ($performance) = $line =~ /\|\s*(.*)$/ or die "no performance data\n";
my %items;
for my $item (Monitoring::Plugin::Performance->parse_perfstring($performance)) {
  $items{ $item->label } = $item;
  print join("\t", 'item', $item->label, $item->value, $item->uom // '',
             $item->max // '', $item->threshold->get_status($item->value)), "\n";
}
for my $question (@ARGV) {
  my ($label, $value) = $question =~ /^(.*)=([^=]*)$/ or die "not LABEL=VALUE: $question\n";
  my $item = $items{$label} or exit 1;
  print join("\t", 'rate', $label, $value, $item->threshold->get_status($value)), "\n";
}
