/* LTCHECK's critical-error handler: Fail (AL = 3). A drive that is not
   ready or is write-protected becomes an error code the kit reports, not
   an Abort, Retry, Fail? prompt in the middle of a check. DOS puts the
   shell's handler back from PSP:12h when LTCHECK ends. */
    .code16
    .text
    .globl fail_critical
fail_critical:
    movb $3, %al
    iret
