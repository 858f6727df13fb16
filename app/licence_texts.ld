/* The licence texts (.lisero.licences, licence_texts.cpp) behind the
   exception tables, at the end of the program's read-only data: far from
   the data that every run reads, so that the pages mapped in around those
   never take them in. Only --license reads them. Added to the linker's own
   layout, which it changes in nothing else. */
SECTIONS
{
  .lisero.licences : { *(.lisero.licences) }
}
INSERT AFTER .gcc_except_table;
